#pragma once
// A virtual input backend installed for the test, a headless window to cooperate with and the
// input system on them; everything is taken down again so that no test leaks it into the next.
#include "platform/input.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

class VirtualInputFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        pf::SetInputBackend(&m_backend);
        pf::WindowDesc desc;
        desc.title = "input";
        desc.width = 64;
        desc.height = 64;
        m_window = pf::Window::Create(desc);
        ASSERT_NE(m_window, nullptr) << pf::LastError();
        std::string error;
        m_system = pf::InputSystem::Create(error);
        ASSERT_NE(m_system, nullptr) << error;
    }
    void TearDown() override {
        m_system.reset();
        delete m_window;
        pf::SetInputBackend(nullptr);
        pf::ClearMessageQueue();
    }

    pf::VirtualInputHardware m_hw;
    pf::VirtualInputBackend m_backend{m_hw};
    pf::Window* m_window = nullptr;
    std::unique_ptr<pf::InputSystem> m_system;
};

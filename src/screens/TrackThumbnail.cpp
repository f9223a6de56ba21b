#include "screens/TrackThumbnail.h"

#include <algorithm>
#include <cmath>

#include "app/ScreenMode.h"
#include "assets/Bitmap.h"
#include "assets/FileSaver.h"
#include "assets/TrackFileList.h"
#include "engine/Camera.h"
#include "engine/RenderDevice.h"
#include "platform/tga.h"
#include "render/CameraController.h"
#include "render/EngineMan.h"
#include "render/SurfaceMan.h"

CTrackThumbnail::CTrackThumbnail(CEngineMan& engine) : m_engine(engine) {
    if (CRenderDevice* device = engine.GetDevice())
        m_surface = engine.CreateDDSurface(device->GetWidth(), device->GetHeight(), nullptr);
}

CTrackThumbnail::~CTrackThumbnail() {
    if (m_surface) m_surface->Release();
}

int CTrackThumbnail::Resolution() const {
    CRenderDevice* device = m_engine.GetDevice();
    return device && device->GetWidth() >= 800 ? kScreen800 : kScreen640;
}

float CTrackThumbnail::CameraHeight(int gridSize, int resolution) {
    const bool large = gridSize == gridsize::kLarge;
    return resolution >= kScreen800 ? (large ? 1200.0f : 600.0f) : (large ? 1600.0f : 800.0f);
}

pf::Rect CTrackThumbnail::GridRect(int gridSize, int resolution, float projection) {
    // Where the grid lies in the picture from above: its cells run from 32 n - 116 world units,
    // the camera hangs over (centre, centre), and a unit of the ground spans projection / height
    // pixels from the picture's middle, +x to the right and +z (the far side) up. The picture is
    // cut to exactly that, so the track fills its thumbnail (a fixed part of the screen left
    // the grid off-centre, with a strip of the land round it on two sides).
    const bool large = gridSize == gridsize::kLarge;
    const float cells = large ? 16.0f : 8.0f, centre = large ? 128.0f : 0.0f;
    const float low = -116.0f - centre, high = -116.0f + 32.0f * cells - centre;
    const float scale = projection / CameraHeight(gridSize, resolution);
    const float midX = resolution >= kScreen800 ? 400.0f : 320.0f,
                midY = resolution >= kScreen800 ? 300.0f : 240.0f;
    auto px = [](float v) { return static_cast<int>(std::lround(v)); };
    return {px(midX + low * scale), px(midY - high * scale), px(midX + high * scale), px(midY - low * scale)};
}

bool CTrackThumbnail::Make(const std::string& name, int gridSize, CFileSaver& store) {
    return RenderTopView(gridSize) && WriteTga(name, gridSize, store);
}

bool CTrackThumbnail::RenderTopView(int gridSize) {
    CCameraController* camera = m_engine.GetCameraController();
    CRenderDevice* device = m_engine.GetDevice();
    if (!camera || !device || !m_surface) return false;
    const CVector position = camera->GetPosition();
    const CVector direction = camera->GetDirection();
    const CVector up = camera->GetUp();
    const bool large = gridSize == gridsize::kLarge;
    const float height = CameraHeight(gridSize, Resolution());
    const float centre = large ? 128.0f : 0.0f;
    camera->SetPosition(centre, height, centre);
    // Straight down, with the grid's far side at the top of the picture.
    camera->SetOrientationNow(CVector(0.0f, -1.0f, 0.0f), CVector(0.0f, 0.0f, 1.0f));
    if (CCamera* view = camera->GetCamera()) m_projection = view->GetProjectionDistance();
    m_engine.RenderScene();
    const bool copied = CEngineMan::Blt(m_surface, nullptr, device->GetBackBuffer(), nullptr, 0, nullptr);
    camera->SetPosition(position);
    camera->SetOrientationNow(direction, up);
    return copied;
}

bool CTrackThumbnail::WriteTga(const std::string& name, int gridSize, CFileSaver& store) {
    const std::vector<uint8_t> bytes =
        Encode(m_surface, GridRect(gridSize, Resolution(), m_projection), CSurfaceMan::Is565(m_surface));
    if (bytes.empty() || name.empty()) return false;
    const std::string file = name + ".tga";
    return store.SaveFile(file.c_str(), kLocation, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

std::vector<uint8_t> CTrackThumbnail::Encode(pf::Surface* surface, const pf::Rect& part, bool is565) {
    if (!surface) return {};
    pf::SurfaceDesc desc;
    if (pf::Failed(surface->Lock(nullptr, &desc, pf::DDLOCK_WAIT))) return {};
    // The part within the surface; nothing when it holds no pixel.
    const int left = std::clamp(part.left, 0, int(desc.width)),
              right = std::clamp(part.right, 0, int(desc.width));
    const int top = std::clamp(part.top, 0, int(desc.height));
    const int bottom = std::clamp(part.bottom, 0, int(desc.height));
    if (right <= left || bottom <= top) {
        surface->Unlock();
        return {};
    }
    std::vector<uint8_t> bgr(static_cast<size_t>(kSide) * kSide * 3);
    const auto* base = static_cast<const uint8_t*>(desc.surface);
    for (int y = 0; y < kSide; ++y) {
        const int sy = top + y * (bottom - top) / kSide;
        const auto* row = reinterpret_cast<const uint16_t*>(base + static_cast<size_t>(sy) * desc.pitch);
        uint8_t* out = bgr.data() + static_cast<size_t>(y) * kSide * 3;
        for (int x = 0; x < kSide; ++x) {
            const uint16_t p = row[left + x * (right - left) / kSide];
            // Each channel at the top of its byte.
            if (is565) {
                out[0] = uint8_t((p & 0x1F) << 3);
                out[1] = uint8_t(((p >> 5) & 0x3F) << 2);
                out[2] = uint8_t(((p >> 11) & 0x1F) << 3);
            } else {
                out[0] = uint8_t((p & 0x1F) << 3);
                out[1] = uint8_t(((p >> 5) & 0x1F) << 3);
                out[2] = uint8_t(((p >> 10) & 0x1F) << 3);
            }
            out += 3;
        }
    }
    surface->Unlock();
    return pf::EncodeTga24(kSide, kSide, bgr.data(), static_cast<size_t>(kSide) * 3, false);
}

std::unique_ptr<CBitmap> CTrackThumbnail::Read(CFileSaver& store, int location, const std::string& name) {
    // Exactly this track's name: "Ring" and "ring" are two tracks, each with its own picture.
    const std::string file = name + ".tga";
    std::vector<uint8_t> bytes;
    if (name.empty() || !store.LoadFile(location, file.c_str(), bytes, kMaxFileBytes + 1, true) ||
        bytes.empty() || bytes.size() > kMaxFileBytes)
        return nullptr;
    return std::unique_ptr<CBitmap>(CreateBitmapFromTGA(std::move(bytes), -1));
}

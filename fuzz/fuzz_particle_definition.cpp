// A particle definition from any data file: read, clamped, spawned and run for a few updates.
#include <cstddef>
#include <cstdint>

#include "ObjectDataFile.h"
#include "render/ParticleSystem.h"
#include "render/Random.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzdata::Source source(data, size);
    RandomSeed();
    if (CParticleSystem::Spawn(fuzzdata::kAsset, CVector(0, 0, 0), nullptr, 0))
        for (int i = 0; i < 8; ++i) CParticleSystem::UpdateAll(i % 2 ? 33 : 50);
    CParticleSystem::DestroyAll();
    CParticleSystem::FreeDefinitions();
    return 0;
}

/*
 * Forwards the engine manager's texture clean-up to the engine library.
 */
#include "render/EngineHooks.h"

#include "engine/Texture.h"

void DestroyAllEngineTextures() { QUDestroyAllTextures(); }

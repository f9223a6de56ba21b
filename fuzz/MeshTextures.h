#pragma once
// While it lives, meshes being loaded get textures by name only: one single-pixel texture per
// name, none read from disk; they are destroyed with it, so inputs do not affect each other.
#include <map>
#include <string>

#include "engine/Texture.h"
#include "engine/TextureLoad.h"

class FuzzMeshTextures {
public:
    FuzzMeshTextures() {
        SetUserLoadFunction(NameOnly);
        QUSetTextureSearch(false);
    }
    ~FuzzMeshTextures() {
        SetUserLoadFunction(nullptr);
        QUSetTextureSearch(true);
        for (auto& entry : Named()) QUDestroyTexture(entry.second);
        Named().clear();
    }

private:
    static std::map<std::string, CTexture*>& Named() {
        static std::map<std::string, CTexture*> named;
        return named;
    }
    static CTexture* NameOnly(const char* name) {
        CTexture*& t = Named()[name ? name : ""];
        if (!t) {
            // One pixel: a texture of no size would be logged as not found, a file write each.
            t = QUCreateSizedTexture(1, 1, kTexFormat5550);
            t->SetName(name ? name : "");
        }
        return t;
    }
};

#pragma once
// The picture of a track seen from straight above, kept as "<name>.tga" (320 x 320, 24 bits,
// bottom row first) in the saved tracks' picture folder, where the track file screen finds it.
// The track editor makes one when it saves its working copy.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ddraw.h"

class CBitmap;
class CEngineMan;
class CFileSaver;

class CTrackThumbnail {
public:
    static constexpr int kSide = 320;
    // The thumbnails' file-store location.
    static constexpr int kLocation = 3;
    // The engine camera's own distance of its picture plane, in pixels.
    static constexpr float kDefaultProjection = 1000.0f;

    // Makes a surface of the screen's size to take the top view.
    explicit CTrackThumbnail(CEngineMan& engine);
    ~CTrackThumbnail();
    CTrackThumbnail(const CTrackThumbnail&) = delete;
    CTrackThumbnail& operator=(const CTrackThumbnail&) = delete;

    // Renders the grid (0: 8 x 8, 1: 16 x 16) from above and stores the picture under the name;
    // false when there is nothing to render with or the file cannot be written.
    bool Make(const std::string& name, int gridSize, CFileSaver& store);
    bool RenderTopView(int gridSize);
    bool WriteTga(const std::string& name, int gridSize, CFileSaver& store);

    // The part of the screen that shows the grid, by grid size and screen mode (0: 640 x 480),
    // seen by a camera of that projection distance.
    static pf::Rect GridRect(int gridSize, int resolution, float projection = kDefaultProjection);
    // The camera's height above the grid for the picture.
    static float CameraHeight(int gridSize, int resolution);
    // The part of a 16-bit surface (5-6-5 or 5-5-5) stretched to 320 x 320 as TGA bytes; empty
    // when the surface cannot be read or the part is empty.
    static std::vector<uint8_t> Encode(pf::Surface* surface, const pf::Rect& part, bool is565);
    pf::Surface* GetSurface() const { return m_surface; }

    // The largest thumbnail file read: a 320 x 320 picture is 307,218 bytes.
    static constexpr std::size_t kMaxFileBytes = 4 << 20;
    // The picture of the track of exactly that name ("<name>.tga") from a thumbnail location, as
    // the track file screen shows it; null when it is missing, too large or no picture.
    static std::unique_ptr<CBitmap> Read(CFileSaver& store, int location, const std::string& name);

private:
    int Resolution() const;

    CEngineMan& m_engine;
    pf::Surface* m_surface = nullptr;
    float m_projection = kDefaultProjection;  // the camera's, as the last top view was rendered
};

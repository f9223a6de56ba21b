// soak-report: reads the soak's CSV (minute, rss KiB, median frame ms, races, world switches),
// draws it as a PNG and judges it: exit 0 when it holds, 2 with a line per broken rule, 1 when
// the CSV cannot be read or the picture not written.
//   soak-report <soak.csv> <soak.png>
#include "SoakJudge.h"

#include "platform/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Digits, '.', '-' and a few letters in a 3 x 5 pixel font, enough for the axes' labels.
const char* Glyph(char c) {
    // Each string holds five rows of three pixels, top row first, '1' meaning set: '7' is a full
    // top row above a right-hand column. Characters without an entry come out blank but still take
    // up their width in Text.
    switch (c) {
    case '0': return "111101101101111";
    case '1': return "010110010010111";
    case '2': return "111001111100111";
    case '3': return "111001111001111";
    case '4': return "101101111001001";
    case '5': return "111100111001111";
    case '6': return "111100111101111";
    case '7': return "111001001001001";
    case '8': return "111101111101111";
    case '9': return "111101111001111";
    case '.': return "000000000000010";
    case 'M': return "101111111101101";
    case 'i': return "010000010010010";
    case 'B': return "110101110101110";
    case 'm': return "000000111111101";
    case 's': return "000011010001110";
    default: return "000000000000000";
    }
}

// A white picture with three bytes per pixel and y growing downwards. Line and Text draw through
// Dot, which clips, so they may run past the edges.
struct Canvas {
    pf::Image image;
    Canvas(int w, int h) {
        image.width = w;
        image.height = h;
        image.rgb.assign(size_t(w) * size_t(h) * 3, 255);
    }
    void Dot(int x, int y, uint32_t rgb) {
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
        // Rows follow each other without padding: in a picture 800 wide, pixel (2, 1) starts at
        // byte (800 + 2) * 3 = 2406.
        uint8_t* p = &image.rgb[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
        p[0] = uint8_t(rgb >> 16);
        p[1] = uint8_t(rgb >> 8);
        p[2] = uint8_t(rgb);
    }
    // Steps along the longer axis so that no gaps appear: (0, 0) to (10, 4) takes 10 steps, and
    // step 5 lands on (5, 2). The minimum of 1 avoids a division by zero when both ends are the
    // same point. Each point is doubled downwards.
    void Line(int x0, int y0, int x1, int y1, uint32_t rgb) {
        const int steps = std::max({std::abs(x1 - x0), std::abs(y1 - y0), 1});
        for (int i = 0; i <= steps; ++i)
            for (int t = 0; t < 2; ++t) Dot(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps + t, rgb);
    }
    // Font pixels are drawn 2 x 2, so a character is 6 wide and 10 high, and the advance of 8
    // leaves a gap of 2. The given point is the top-left corner.
    void Text(int x, int y, const std::string& s, uint32_t rgb) {
        for (char c : s) {
            const char* g = Glyph(c);
            for (int r = 0; r < 5; ++r)
                for (int col = 0; col < 3; ++col)
                    if (g[r * 3 + col] == '1')
                        for (int dy = 0; dy < 2; ++dy)
                            for (int dx = 0; dx < 2; ++dx) Dot(x + col * 2 + dx, y + r * 2 + dy, rgb);
            x += 8;
        }
    }
};

std::string Fixed(double v, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// One series in its own band of the picture, scaled to its own range; minute 10 and the
// series' limit drawn as pale lines where they apply.
void Plot(Canvas& c, int top, int height, const std::vector<soak::SSample>& samples, bool frames,
          const std::string& unit, double limit) {
    // The left margin holds the labels written from x = 4: six characters end before 52.
    const int left = 70, right = c.image.width - 20, bottom = top + height;
    std::vector<double> xs, ys;
    for (const auto& s : samples) {
        // A frame time of -1 means none was measured; that minute is dropped and the curve joins
        // its neighbours. Sizes become MiB, the unit main passes the limit in.
        const double v = frames ? s.frameMs : s.rssKiB / 1024.0;
        if (v < 0) continue;
        xs.push_back(s.minute);
        ys.push_back(v);
    }
    double lo = ys.empty() ? 0 : *std::min_element(ys.begin(), ys.end());
    double hi = ys.empty() ? 1 : *std::max_element(ys.begin(), ys.end());
    // Widens the range so that the limit's line falls inside the band even when the samples stay
    // far below it.
    if (limit > 0) hi = std::max(hi, limit);
    // The minimum padding keeps hi above lo, or Y would divide by zero on a flat series: a
    // constant 50 MiB without a limit is drawn from 49 to 51.
    const double pad = std::max((hi - lo) * 0.1, frames ? 0.05 : 1.0);
    lo = std::max(0.0, lo - pad);
    hi += pad;
    // At least 1, since X divides by it.
    const double lastMinute = samples.empty() ? 1 : std::max(1.0, double(samples.back().minute));
    auto X = [&](double m) { return left + int((right - left) * m / lastMinute); };
    // Subtracted from the bottom because y grows downwards: lo lands on the bottom axis and hi at
    // the top.
    auto Y = [&](double v) { return bottom - int((bottom - top) * (v - lo) / (hi - lo)); };
    c.Line(left, top, left, bottom, 0x000000);
    c.Line(left, bottom, right, bottom, 0x000000);
    for (int m = 0; m <= int(lastMinute); ++m) c.Line(X(m), bottom, X(m), bottom + 4, 0x000000);
    if (lastMinute > 10) c.Line(X(10), top, X(10), bottom, 0xB0B0B0);
    if (limit > 0) c.Line(left, Y(limit), right, Y(limit), 0xE0A0A0);
    const int decimals = frames ? 2 : 1;
    c.Text(4, top, Fixed(hi, decimals), 0x000000);
    c.Text(4, bottom - 10, Fixed(lo, decimals), 0x000000);
    c.Text(4, top + height / 2, unit, frames ? 0x2060C0 : 0xC04020);
    for (size_t i = 1; i < xs.size(); ++i)
        c.Line(X(xs[i - 1]), Y(ys[i - 1]), X(xs[i]), Y(ys[i]), frames ? 0x2060C0 : 0xC04020);
    // Drawn after the curve so the markers lie on top of it. Five lines, each two pixels thick,
    // make a block 5 wide and 6 high, so even a single sample, which has no curve, is visible.
    for (size_t i = 0; i < xs.size(); ++i)
        for (int d = -2; d <= 2; ++d)
            c.Line(X(xs[i]) - 2, Y(ys[i]) + d, X(xs[i]) + 2, Y(ys[i]) + d, 0x000000);
    c.Text(right - 8 * 4, bottom + 8, Fixed(lastMinute, 0), 0x000000);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: soak-report <soak.csv> <soak.png>\n");
        return 1;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "soak-report: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string error;
    const std::vector<soak::SSample> samples = soak::ReadCsv(in, &error);
    // ReadCsv also returns the samples before a bad line; stopping here keeps a truncated run from
    // being judged as a whole one.
    if (!error.empty()) {
        std::fprintf(stderr, "soak-report: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // Judged before drawing, because both plots need the limits from the verdict; a limit of 0
    // draws no line.
    const soak::SVerdict verdict = soak::Judge(samples);

    Canvas c(800, 500);
    // The bands cover y 20 to 220 and 270 to 470, leaving room under each for the ticks and the
    // last minute's label.
    Plot(c, 20, 200, samples, false, "MiB", double(verdict.memoryLimitKiB) / 1024.0);
    Plot(c, 270, 200, samples, true, "ms", verdict.frameLimitMs);
    const std::string tmp = std::string(argv[2]) + ".tmp";
    // Written under a temporary name in the same directory and then renamed, so a failed write
    // does not leave half a picture under the final name.
    if (!pf::WritePng(tmp, c.image) || std::rename(tmp.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "soak-report: cannot write %s\n", argv[2]);
        return 1;
    }
    for (const std::string& line : verdict.findings) std::printf("%s\n", line.c_str());
    for (const std::string& line : verdict.failures) std::printf("FAIL: %s\n", line.c_str());
    return verdict.failures.empty() ? 0 : 2;
}

#include "tools/paperbackup/key_scan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "tools/paperbackup/key_bitmap.h"

namespace paperbackup {
namespace {

constexpr int N = KeyBitmap::Side;
constexpr int Cell = KeyBitmap::CellSide;
constexpr int Cells = KeyBitmap::Cells;

// Dark and light must differ by at least this much brightness (0 to 255)
// for the scan to be read at all.
constexpr double MinimumContrast = 40;
// A sampled cell is dark when its mean brightness lies in the lower part
// of the span between the scan's dark and light levels, light when in the
// upper part; between the two it is unclear.
constexpr double DarkBelow = 0.35;
constexpr double LightAbove = 0.65;

struct Point {
    double x = 0;
    double y = 0;
};

// The scan as brightness values, row 0 at the top of the picture.
struct Picture {
    std::vector<uint8_t> brightness;
    uint8_t at(int x, int y) const { return brightness[size_t(y) * N + size_t(x)]; }
    // The pixel under a point, the nearest one at the picture's edge.
    uint8_t sample(Point p) const { return at(pixel(p.x), pixel(p.y)); }
    static int pixel(double v) { return v >= 0 && v < N ? int(v) : (v >= N ? N - 1 : 0); }
    // The brightness between the pixels around a point (a pixel's value
    // taken at its middle), so that where a point falls within a pixel
    // does not change a reading.
    double smooth(Point p) const {
        const double fx = std::clamp(p.x - 0.5, 0.0, double(N - 1)), fy = std::clamp(p.y - 0.5, 0.0, double(N - 1));
        const int x0 = std::min(int(fx), N - 2), y0 = std::min(int(fy), N - 2);
        const double ax = fx - x0, ay = fy - y0;
        return at(x0, y0) * (1 - ax) * (1 - ay) + at(x0 + 1, y0) * ax * (1 - ay) + at(x0, y0 + 1) * (1 - ax) * ay +
               at(x0 + 1, y0 + 1) * ax * ay;
    }
};

Picture pictureOf(const QByteArray& bytes, const KeyBitmap::Layout& layout) {
    const std::array<uint8_t, 256> palette = KeyBitmap::PaletteBrightness(bytes, layout);
    const char* pixels = bytes.constData() + layout.pixelOffset;
    Picture picture;
    picture.brightness.resize(size_t(N) * N);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
            picture.brightness[size_t(y) * N + size_t(x)] =
                palette[uint8_t(pixels[KeyBitmap::PixelIndex(layout, N - 1 - y, x)])];
    return picture;
}

// The scan's own dark and light levels: the threshold that separates its
// brightness values best (Otsu's method) and the mean of each side.
struct Levels {
    int threshold = 0;  // brightness <= threshold is dark
    double dark = 0;
    double light = 0;
    // Where a brightness lies between dark (0) and light (1).
    double position(double value) const { return (value - dark) / (light - dark); }
};

std::optional<Levels> levelsOf(const Picture& picture) {
    std::array<double, 256> histogram{};
    for (uint8_t value : picture.brightness) histogram[value] += 1;
    const double total = double(picture.brightness.size());
    double sumAll = 0;
    for (int v = 0; v < 256; ++v) sumAll += v * histogram[size_t(v)];
    double weightDark = 0, sumDark = 0, best = -1;
    Levels levels;
    for (int t = 0; t < 255; ++t) {
        weightDark += histogram[size_t(t)];
        sumDark += t * histogram[size_t(t)];
        const double weightLight = total - weightDark;
        if (weightDark == 0 || weightLight == 0) continue;
        const double dark = sumDark / weightDark;
        const double light = (sumAll - sumDark) / weightLight;
        const double between = weightDark * weightLight * (light - dark) * (light - dark);
        if (between > best) {
            best = between;
            levels = Levels{t, dark, light};
        }
    }
    if (best < 0 || levels.light - levels.dark < MinimumContrast) return std::nullopt;
    return levels;
}

// Where a point of the picture as printed (x right, y down from the top
// left corner of the 460 x 460 picture) lies in the scan.
class Placement {
public:
    // The picture lies exactly on the scan.
    Placement() = default;
    // The corners of the frame's middle line, found in the scan: top left,
    // top right, bottom left, bottom right.
    explicit Placement(const std::array<Point, 4>& corners) : corners_(corners), framed_(true) {}

    bool framed() const { return framed_; }

    Point map(double x, double y) const {
        if (!framed_) return {x, y};
        const double u = (x - FrameMiddle) / (N - 2 * FrameMiddle);
        const double v = (y - FrameMiddle) / (N - 2 * FrameMiddle);
        const auto mix = [&](double a, double b, double c, double d) {
            return a * (1 - u) * (1 - v) + b * u * (1 - v) + c * (1 - u) * v + d * u * v;
        };
        return {mix(corners_[0].x, corners_[1].x, corners_[2].x, corners_[3].x),
                mix(corners_[0].y, corners_[1].y, corners_[2].y, corners_[3].y)};
    }

    // The middle line of the frame, in the picture's coordinates.
    static constexpr double FrameMiddle = -(KeyBitmap::FrameGap + KeyBitmap::FrameWidth / 2.0);

private:
    std::array<Point, 4> corners_{};
    bool framed_ = false;
};

// A straight line, across = a + b * along.
struct Line {
    double a = 0;
    double b = 0;
};

std::optional<Line> fitLine(std::vector<Point> points, size_t needed) {
    // Least squares, then twice without the points far off the line (a
    // speck of dirt, a letter touching the frame).
    Line line;
    for (int round = 0; round < 3; ++round) {
        if (points.size() < needed) return std::nullopt;
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const Point& p : points) {
            sx += p.x;
            sy += p.y;
            sxx += p.x * p.x;
            sxy += p.x * p.y;
        }
        const double n = double(points.size());
        const double denominator = n * sxx - sx * sx;
        if (denominator == 0) return std::nullopt;
        line.b = (n * sxy - sx * sy) / denominator;
        line.a = (sy - line.b * sx) / n;
        std::erase_if(points, [&](const Point& p) { return std::abs(p.y - (line.a + line.b * p.x)) > 1.5; });
    }
    if (points.size() < needed) return std::nullopt;
    return line;
}

// The frame: the dark connected region with the largest bounding box,
// nearly square and spanning most of the scan; the middle line of each of
// its sides is fitted through the middles of the first dark run met from
// outside, along the middle three fifths of the side.
std::optional<Placement> locateFrame(const Picture& picture, const Levels& levels) {
    std::vector<int> label(size_t(N) * N, 0);
    struct Box {
        int left = N, top = N, right = -1, bottom = -1;
        int width() const { return right - left + 1; }
        int height() const { return bottom - top + 1; }
    };
    Box best;
    int bestLabel = 0;
    int next = 0;
    std::vector<int> queue;
    for (int start = 0; start < N * N; ++start) {
        if (label[size_t(start)] != 0 || picture.brightness[size_t(start)] > levels.threshold) continue;
        ++next;
        Box box;
        queue.assign(1, start);
        label[size_t(start)] = next;
        for (size_t q = 0; q < queue.size(); ++q) {
            const int at = queue[q], x = at % N, y = at / N;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
            const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& nb : neighbours) {
                if (nb[0] < 0 || nb[0] >= N || nb[1] < 0 || nb[1] >= N) continue;
                const int other = nb[1] * N + nb[0];
                if (label[size_t(other)] != 0 || picture.brightness[size_t(other)] > levels.threshold)
                    continue;
                label[size_t(other)] = next;
                queue.push_back(other);
            }
        }
        const auto area = [](const Box& b) {
            return qint64(std::max(b.width(), 0)) * std::max(b.height(), 0);
        };
        if (area(box) > area(best)) {
            best = box;
            bestLabel = next;
        }
    }
    if (bestLabel == 0 || best.width() < N * 6 / 10 || best.height() < N * 6 / 10) return std::nullopt;
    const double ratio = double(best.width()) / best.height();
    if (ratio < 0.85 || ratio > 1.15) return std::nullopt;

    const auto inFrame = [&](int x, int y) { return label[size_t(y) * N + size_t(x)] == bestLabel; };
    // One side: horizontal sides are scanned column by column, vertical
    // ones row by row; fromEnd scans from the bottom or the right.
    const auto side = [&](bool horizontal, bool fromEnd) -> std::optional<Line> {
        const int alongFirst = horizontal ? best.left : best.top;
        const int alongLength = horizontal ? best.width() : best.height();
        const int acrossFirst = horizontal ? best.top : best.left;
        const int acrossLast = horizontal ? best.bottom : best.right;
        const int reach = (acrossLast - acrossFirst + 1) / 2;
        std::vector<Point> middles;
        const int from = alongFirst + alongLength / 5, to = alongFirst + alongLength * 4 / 5;
        for (int along = from; along < to; ++along) {
            const auto dark = [&](int across) {
                return horizontal ? inFrame(along, across) : inFrame(across, along);
            };
            int k = 0;
            const auto position = [&](int step) { return fromEnd ? acrossLast - step : acrossFirst + step; };
            while (k < reach && !dark(position(k))) ++k;
            if (k == reach) continue;
            int end = k;
            while (end + 1 < reach && dark(position(end + 1))) ++end;
            const int run = end - k + 1;
            if (run < 2 || run > reach / 4) continue;
            const double a = position(k), b = position(end);
            middles.push_back({along + 0.5, (std::min(a, b) + std::max(a, b) + 1) / 2});
        }
        return fitLine(std::move(middles), size_t(to - from) / 3);
    };
    const std::optional<Line> top = side(true, false), bottom = side(true, true),
                              left = side(false, false), right = side(false, true);
    if (!top || !bottom || !left || !right) return std::nullopt;
    // Where a horizontal side (y = a + b x) meets a vertical one (x = a + b y).
    const auto corner = [](const Line& h, const Line& v) -> Point {
        const double x = (v.a + v.b * h.a) / (1 - v.b * h.b);
        return {x, h.a + h.b * x};
    };
    const std::array<Point, 4> corners = {corner(*top, *left), corner(*top, *right),
                                          corner(*bottom, *left), corner(*bottom, *right)};
    for (const Point& p : corners)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    return Placement(corners);
}

// The gap between the frame and the grid: blank paper all round, apart
// from the places of the mark's dots (a page with a code has them).
struct GapReading {
    bool clear = true;    // blank wherever no dot belongs: else the grid is not where the frame says
    bool marked = false;  // some dot's place is not clear paper
};

GapReading readGap(const Picture& picture, const Levels& levels, const Placement& placement) {
    constexpr double middle = -KeyBitmap::FrameGap / 2.0;
    GapReading gap;
    for (int k = 0; k < Cells; ++k) {
        const double along = Cell * k + Cell / 2.0;
        const Point points[4] = {placement.map(along, middle), placement.map(along, N - middle),
                                 placement.map(middle, along), placement.map(N - middle, along)};
        for (const Point& p : points) {
            if (levels.position(picture.sample(p)) >= LightAbove) continue;
            if (KeyBitmap::GapMarkAt(k)) gap.marked = true;
            else gap.clear = false;
        }
    }
    return gap;
}

// The reading of a cell: its bit (true for dark, false for light, nullopt
// when unclear), and whether that bit is doubtful: the cell reads mostly
// one way, but not all over its inside as a printed cell does.
struct CellReading {
    std::optional<bool> bit;
    bool doubtful = false;
};

// Points of a cell checked for a doubtful reading: a grid of Strict x
// Strict points from StrictInset pixels inside its edges (the edges
// themselves are blurred by any scan).
constexpr int Strict = 7;
constexpr double StrictInset = 2.2;
// A point of a clear cell lies on the cell's side of the middle between
// dark and light, and the mean of the cell close to its level.
constexpr double StrictMean = 0.25;

// Cell (i, j), i counted from the bottom of the picture.
CellReading readCell(const Picture& picture, const Levels& levels, const Placement& placement,
                     int i, int j) {
    const int left = Cell * j;
    const int top = N - Cell * (i + 1);
    if (!placement.framed()) {
        // At the fixed position every pixel must agree.
        int dark = 0;
        for (int l = 0; l < Cell; ++l)
            for (int k = 0; k < Cell; ++k)
                if (picture.at(left + k, top + l) <= levels.threshold) ++dark;
        if (dark == 0) return {false};
        if (dark == Cell * Cell) return {true};
        return {std::nullopt};
    }
    // Located by the frame: the mean of 5 x 5 points over the middle of the
    // cell, away from its edges.
    double sum = 0;
    for (int l = 0; l < 5; ++l)
        for (int k = 0; k < 5; ++k)
            sum += picture.sample(placement.map(left + 2 + 1.5 * k, top + 2 + 1.5 * l));
    const double position = levels.position(sum / 25);
    CellReading reading;
    if (position <= DarkBelow) reading.bit = true;
    else if (position >= LightAbove) reading.bit = false;
    else return reading;
    // Doubtful: a point anywhere inside the cell on the other side, or a
    // mean far from the level of a printed cell.
    const double step = (Cell - 2 * StrictInset) / (Strict - 1);
    double strictSum = 0;
    for (int l = 0; l < Strict; ++l) {
        for (int k = 0; k < Strict; ++k) {
            const double at = levels.position(picture.sample(
                placement.map(left + StrictInset + step * k, top + StrictInset + step * l)));
            strictSum += at;
            if ((at < 0.5) != *reading.bit) reading.doubtful = true;
        }
    }
    const double mean = strictSum / (Strict * Strict);
    if (*reading.bit ? mean > StrictMean : mean < 1 - StrictMean) reading.doubtful = true;
    return reading;
}

// A printed cell is a square: its own colour reaches its edges and
// corners. Where it meets neighbours of its colour the colour goes right up
// to the edge; where it meets the other colour the step lies on the grid
// line. A stain is round and lies anywhere: where it turned a cell whole,
// it still bites into the cells around it (a notch in an edge, a corner cut
// off) or leaves a corner of the turned cell. bits holds the readings of
// every cell (true dark); outside the grid is blank paper.
// How far inside the edge a point is checked: next to cells of the same
// colour, and next to the other colour (clear of the scan's blur there).
constexpr double SameInset = 0.6;
constexpr double OtherInset = 1.4;
constexpr double OtherCornerInset = 2.0;
// Next to the same colour, a point lies between the cell's own level (0
// dark, 1 light) and this far towards the other, as paper and toner are
// away from any other colour; next to the other colour, on its own side of
// the middle.
constexpr double SameClear = 0.25;

bool edgesDoubtful(const Picture& picture, const Levels& levels, const Placement& placement,
                   const std::vector<uint8_t>& bits, int i, int j) {
    const auto dark = [&](int ci, int cj) {
        return ci >= 0 && ci < Cells && cj >= 0 && cj < Cells && bits[size_t(ci) * Cells + size_t(cj)] != 0;
    };
    const bool own = dark(i, j);
    const double left = Cell * j, top = N - Cell * (i + 1);
    // A point by its side (-1 left or top, 0 middle, 1 right or bottom)
    // across and down, and the neighbours it touches as steps of row (up in
    // the picture is i + 1) and column.
    struct Probe {
        int sx, sy;
        int touches[3][2];
        int count;
    };
    const Probe probes[] = {
        {-1, -1, {{1, 0}, {0, -1}, {1, -1}}, 3},  // top left corner
        {1, -1, {{1, 0}, {0, 1}, {1, 1}}, 3},     // top right
        {-1, 1, {{-1, 0}, {0, -1}, {-1, -1}}, 3}, // bottom left
        {1, 1, {{-1, 0}, {0, 1}, {-1, 1}}, 3},    // bottom right
        {0, -1, {{1, 0}}, 1},                     // top edge
        {0, 1, {{-1, 0}}, 1},                     // bottom edge
        {-1, 0, {{0, -1}}, 1},                    // left edge
        {1, 0, {{0, 1}}, 1},                      // right edge
    };
    for (const Probe& p : probes) {
        bool same = true;
        for (int n = 0; n < p.count; ++n) same = same && dark(i + p.touches[n][0], j + p.touches[n][1]) == own;
        // A corner that meets the other colour is blurred from two sides:
        // its point lies further in.
        const bool corner = p.sx != 0 && p.sy != 0;
        const double inset = same ? SameInset : corner ? OtherCornerInset : OtherInset;
        const double clear = same ? SameClear : 0.5;
        // Along an edge, every pixel or so from corner to corner.
        for (const double along : {1.5, 2.7, 3.9, 5.0, 6.1, 7.3, 8.5}) {
            const auto place = [&](int side) {
                return side < 0 ? inset : side > 0 ? Cell - inset : along;
            };
            // The ends of an edge lie next to the cells beside it as well:
            // where such a cell has the other colour, a scan blurs it in,
            // and the point need only stay on its own side of the middle.
            // Next to the other colour, the ends of an edge are corners,
            // checked as such.
            const bool atEnd = !corner && (along < Cell / 4.0 || along > Cell * 3 / 4.0);
            if (atEnd && !same) continue;
            double pointClear = clear;
            if (atEnd) {
                const int end = along < Cell / 2.0 ? -1 : 1;
                const bool beside = p.sy != 0 ? dark(i, j + end) : dark(i - end, j);
                if (beside != own) pointClear = 0.5;
            }
            const double at =
                levels.position(picture.sample(placement.map(left + place(p.sx), top + place(p.sy))));
            if (own ? at > pointClear : at < 1 - pointClear) return true;
            if (p.sx != 0 && p.sy != 0) break;  // a corner: one point
        }
    }
    return false;
}

// A printed page repeats the same square thousands of times: the corners
// and edges of cells whose neighbours have the same colours look alike all
// over a clean scan, whatever its softness. A stain does not follow the
// grid: the corner it leaves of a cell it turned, or the arc it bites into
// a cell's edge, reads unlike every other corner or edge of its kind. For
// each kind (the cell's colour, its neighbours' colours, which corner or
// edge) the readings are compared with the middle one of that kind; one
// far from it is doubtful. bits holds the readings of every cell.
constexpr double KindInset = 1.5;       // how far inside a corner or an edge
constexpr double KindTolerance = 0.25;  // of the span between dark and light
constexpr double KindSpread = 6;        // times the kind's own spread

bool outOfKind(const Picture& picture, const Levels& levels, const Placement& placement,
               const std::vector<uint8_t>& bits) {
    const auto dark = [&](int ci, int cj) {
        return ci >= 0 && ci < Cells && cj >= 0 && cj < Cells && bits[size_t(ci) * Cells + size_t(cj)] != 0;
    };
    const auto read = [&](double x, double y) {
        const double value = picture.smooth(placement.map(x, y));
        return levels.position(value);
    };
    // Kinds: 4 corners x 16 colourings, then 4 edges x 4 colourings.
    std::vector<std::vector<float>> kinds(4 * 16 + 4 * 4);
    std::vector<std::pair<int, float>> readings;
    readings.reserve(size_t(Cells) * Cells * 8);
    for (int i = 0; i < Cells; ++i) {
        for (int j = 0; j < Cells; ++j) {
            const int own = dark(i, j) ? 1 : 0;
            const double left = Cell * j, top = N - Cell * (i + 1);
            int corner = 0;
            for (const int sy : {-1, 1}) {
                for (const int sx : {-1, 1}) {
                    const int up = sy < 0 ? 1 : -1;  // row of the neighbour above or below
                    const int colouring = own * 8 + (dark(i + up, j) ? 4 : 0) + (dark(i, j + sx) ? 2 : 0) +
                                          (dark(i + up, j + sx) ? 1 : 0);
                    const double x = sx < 0 ? left + KindInset : left + Cell - KindInset;
                    const double y = sy < 0 ? top + KindInset : top + Cell - KindInset;
                    readings.emplace_back(corner * 16 + colouring, float(read(x, y)));
                    ++corner;
                }
            }
            const struct {
                int di, dj;
                double x, y;
            } edges[] = {{1, 0, left + Cell / 2.0, top + KindInset},
                         {-1, 0, left + Cell / 2.0, top + Cell - KindInset},
                         {0, -1, left + KindInset, top + Cell / 2.0},
                         {0, 1, left + Cell - KindInset, top + Cell / 2.0}};
            for (int e = 0; e < 4; ++e) {
                const int colouring = own * 2 + (dark(i + edges[e].di, j + edges[e].dj) ? 1 : 0);
                readings.emplace_back(64 + e * 4 + colouring, float(read(edges[e].x, edges[e].y)));
            }
        }
    }
    for (const auto& [kind, value] : readings) kinds[size_t(kind)].push_back(value);
    std::vector<float> middle(kinds.size()), spread(kinds.size());
    for (size_t k = 0; k < kinds.size(); ++k) {
        std::vector<float>& values = kinds[k];
        if (values.empty()) continue;
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        middle[k] = values[values.size() / 2];
        for (float& v : values) v = std::abs(v - middle[k]);
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        spread[k] = values[values.size() / 2];
    }
    double worst = 0;
    for (const auto& [kind, value] : readings) {
        const size_t k = size_t(kind);
        // A kind seen too seldom to have a middle is not judged by it.
        if (kinds[k].size() < 8) continue;
        worst = std::max(worst, std::abs(value - middle[k]) / std::max(KindTolerance, KindSpread * spread[k]));
    }
    return worst > 1;
}

// A printed edge between a dark and a light cell is straight: the amount
// of darkness across it, summed over a band on both sides, says where the
// edge lies whatever the scan's blur, and along a run of such edges
// between the same two rows or columns it stays level or steps once as
// the edge of a turned scan crosses a pixel row. A stain that turned a
// cell whole still nicks, by a pixel or less, the edge of some dark cell
// nearby: there the edge goes in and comes back. Each run is measured
// every half pixel from BendMargin inside its ends (where the cells beside
// it blur in); a point off both points BendReach either side of it, the
// same way and by more than BendTolerance pixels of the picture, is a
// notch (a step lies level with one of them). Clean scans at 150 to 300
// dpi, turned, soft or saved as coarse JPEG stay below a fifth of a pixel;
// the nick of a stain that turned a cell reads above four fifths. bits
// holds the readings of every cell.
constexpr double BendBand = 3;        // how far across the edge the darkness is summed
constexpr double BendMargin = 2.5;    // kept clear of a run's ends
constexpr double BendStep = 0.5;      // along the run
constexpr double BendReach[] = {2, 3, 4};  // as wide as a nick may be, each side
constexpr double BendTolerance = 0.35;

double worstBend(const Picture& picture, const Levels& levels, const Placement& placement,
                 const std::vector<uint8_t>& bits) {
    const auto dark = [&](int ci, int cj) {
        return ci >= 0 && ci < Cells && cj >= 0 && cj < Cells && bits[size_t(ci) * Cells + size_t(cj)] != 0;
    };
    const auto darkness = [&](double x, double y) {
        const double value = picture.smooth(placement.map(x, y));
        return std::clamp(1 - levels.position(value), 0.0, 1.0);
    };
    double worst = 0;
    std::vector<Point> profile;  // along, summed darkness
    // Horizontal grid lines first (between cell rows g - 1 and g, at the
    // top of row g - 1), then vertical ones (between columns g - 1 and g).
    for (const bool horizontal : {true, false}) {
        for (int g = 0; g <= Cells; ++g) {
            const double line = horizontal ? N - Cell * g : Cell * g;
            int k = 0;
            while (k < Cells) {
                const auto side = [&](int at) {  // 0: same colours, 1 or 2: which side is dark
                    const bool a = horizontal ? dark(g - 1, at) : dark(at, g - 1);
                    const bool b = horizontal ? dark(g, at) : dark(at, g);
                    return a == b ? 0 : a ? 1 : 2;
                };
                const int kind = side(k);
                int end = k;
                while (end + 1 < Cells && side(end + 1) == kind) ++end;
                if (kind != 0) {
                    profile.clear();
                    // Along a vertical line, cell index at runs up the picture.
                    const double from = horizontal ? Cell * k : N - Cell * (end + 1);
                    const double to = horizontal ? Cell * (end + 1) : N - Cell * k;
                    for (double along = from + BendMargin; along <= to - BendMargin + 1e-9; along += BendStep) {
                        double sum = 0;
                        for (double t = -BendBand; t <= BendBand + 1e-9; t += 0.25)
                            sum += horizontal ? darkness(along, line + t) : darkness(line + t, along);
                        profile.push_back({along, sum * 0.25});
                    }
                    for (const double bendReach : BendReach) {
                        const size_t reach = size_t(bendReach / BendStep + 0.5);
                        for (size_t at = reach; at + reach < profile.size(); ++at) {
                            const double before = profile[at].y - profile[at - reach].y;
                            const double after = profile[at].y - profile[at + reach].y;
                            if ((before > 0) == (after > 0))
                                worst = std::max(worst, std::min(std::abs(before), std::abs(after)));
                        }
                    }
                }
                k = end + 1;
            }
        }
    }
    return worst;
}

// Away from every edge a printed page is paper or toner all through: a
// point of the picture whose cells within UniformReach are all light reads
// as the paper does, one whose cells there are all dark as the toner (a
// scan's blur does not reach that far). A white spot that turned a dark
// cell whole but left a sliver of its corner, blurred to a faint grey,
// leaves such a point short of the paper. The picture is sampled every
// half pixel; each point's shortfall is taken as a share of the span
// between the paper's and the toner's own levels, and the worst is judged
// against the page's own spread of such points (noise, the blocks of a
// coarse JPEG): more than ShadeSpread times the shortfall that all but one
// in a thousand points stay within, and more than ShadeFloor, is doubtful.
// bits holds the readings of every cell.
constexpr double UniformReach = 3;
constexpr double ShadeSpread = 5;
constexpr double ShadeFloor = 0.06;

bool shadeDoubtful(const Picture& picture, const Placement& placement,
                  const std::vector<uint8_t>& bits) {
    // The paper's and the toner's own levels: the middle of the points
    // that read clearly on each side (the mean levels include the blur
    // along every edge).
    std::vector<float> light, dark;
    // -1 where the cells within reach have both colours, else 0 light, 1 dark.
    const auto uniform = [&](double x, double y) {
        const auto cellOf = [](double v) { return int(std::floor(v / Cell)); };
        const int j0 = cellOf(x - UniformReach), j1 = cellOf(x + UniformReach);
        const int r0 = cellOf(y - UniformReach), r1 = cellOf(y + UniformReach);  // rows from the top
        int colour = -2;
        for (int r = r0; r <= r1; ++r)
            for (int j = j0; j <= j1; ++j) {
                // Outside the grid lies blank paper.
                const bool inside = r >= 0 && r < Cells && j >= 0 && j < Cells;
                const int c = inside && bits[size_t(Cells - 1 - r) * Cells + size_t(j)] != 0 ? 1 : 0;
                if (colour == -2) colour = c;
                else if (colour != c) return -1;
            }
        return colour;
    };
    std::vector<std::pair<int, float>> points;
    points.reserve(size_t(2 * N) * 2 * N);
    for (double y = 0.25; y < N; y += 0.5)
        for (double x = 0.25; x < N; x += 0.5) {
            const int colour = uniform(x, y);
            if (colour < 0) continue;
            const float value = float(picture.smooth(placement.map(x, y)));
            points.emplace_back(colour, value);
            (colour ? dark : light).push_back(value);
        }
    if (light.empty() || dark.empty()) return false;
    const auto middle = [](std::vector<float>& values) {
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return double(values[values.size() / 2]);
    };
    const double paper = middle(light), toner = middle(dark);
    if (paper - toner < MinimumContrast) return true;
    std::vector<float> shortfalls;
    shortfalls.reserve(points.size());
    for (const auto& [colour, value] : points)
        shortfalls.push_back(float(colour ? (value - toner) / (paper - toner) : (paper - value) / (paper - toner)));
    const auto worst = std::max_element(shortfalls.begin(), shortfalls.end());
    const double largest = *worst;
    const auto usual = shortfalls.begin() + ptrdiff_t(shortfalls.size() * 999 / 1000);
    std::nth_element(shortfalls.begin(), usual, shortfalls.end());
    return largest > std::max(ShadeFloor, ShadeSpread * double(*usual));
}

KeyScan::Result readGrid(const Picture& picture, const Levels& levels, const Placement& placement,
                         const std::function<void()>& yield) {
    KeyScan::Result result;
    result.framed = placement.framed();
    const GapReading gap = placement.framed() ? readGap(picture, levels, placement) : GapReading{};
    if (!gap.clear) {
        result.outcome = KeyScan::Outcome::Unclear;
        return result;
    }
    QByteArray key(KeyBitmap::KeyBytes, '\0');
    bool unclear = false, doubtful = false, spareBlank = true, spareMarked = true;
    // Whether the key cells of the row that the mark's cells finish are all
    // light, as under a strip laid over the mark.
    constexpr int TopRowFirst = KeyBitmap::KeyBits / Cells * Cells;
    bool topRowLight = true;
    std::vector<uint8_t> bits(size_t(Cells) * Cells, 0);
    for (int i = 0; i < Cells; ++i) {
        for (int j = 0; j < Cells; ++j) {
            const int b = i * Cells + j;
            const CellReading cell = readCell(picture, levels, placement, i, j);
            if (!cell.bit) {
                unclear = true;
            } else if (b >= KeyBitmap::KeyBits) {
                if (*cell.bit) spareBlank = false;
                if (*cell.bit != KeyBitmap::MarkCell(b - KeyBitmap::KeyBits)) spareMarked = false;
            } else if (*cell.bit) {
                key[b / 8] = char(uint8_t(key[b / 8]) | (0x80 >> (b % 8)));
                if (b >= TopRowFirst) topRowLight = false;
            }
            doubtful = doubtful || cell.doubtful;
            bits[size_t(b)] = cell.bit && *cell.bit ? 1 : 0;
            if (yield) yield();
        }
    }
    const bool blankMarked = !spareBlank && !spareMarked;
    // A page counts as printed without a code only when no part of its
    // mark can be seen: its cells blank, no dot in the gap, and the key
    // cells beside the mark's cells not all light (a strip over the top
    // rows would leave them so; a real key ends in 24 zero bits once in
    // sixteen million). Anything else asks for the code.
    const bool marked = spareMarked || gap.marked || (spareBlank && topRowLight);
    // Without the mark no code will check the key: a doubtful cell is not
    // guessed.
    if (!unclear && !blankMarked && !marked && placement.framed()) {
        for (int i = 0; i < Cells && !doubtful; ++i)
            for (int j = 0; j < Cells && !doubtful; ++j)
                doubtful = edgesDoubtful(picture, levels, placement, bits, i, j);
        doubtful = doubtful || outOfKind(picture, levels, placement, bits);
        doubtful = doubtful || worstBend(picture, levels, placement, bits) > BendTolerance;
        doubtful = doubtful || shadeDoubtful(picture, placement, bits);
    }
    std::fill(bits.begin(), bits.end(), 0);
    if (!unclear && !blankMarked && !marked && doubtful) unclear = true;
    if (unclear || blankMarked) {
        key.fill('\0');
        result.outcome = unclear ? KeyScan::Outcome::Unclear : KeyScan::Outcome::BlankMarked;
        return result;
    }
    if (key == QByteArray(KeyBitmap::KeyBytes, '\0') || key == QByteArray(KeyBitmap::KeyBytes, '\xff')) {
        key.fill('\0');
        result.outcome = KeyScan::Outcome::Implausible;
        return result;
    }
    result.outcome = KeyScan::Outcome::Read;
    result.marked = marked;
    result.key = key;
    key.fill('\0');
    return result;
}

}  // namespace

KeyScan::Result KeyScan::Read(const QByteArray& bytes, const std::function<void()>& yield) {
    const std::optional<KeyBitmap::Layout> layout = KeyBitmap::ParseLayout(bytes);
    if (!layout) return Result{};
    Picture picture = pictureOf(bytes, *layout);
    const std::optional<Levels> levels = levelsOf(picture);
    if (!levels) {
        std::fill(picture.brightness.begin(), picture.brightness.end(), 0);
        return Result{Outcome::NoContrast, {}, false};
    }
    // The exact picture first: its test is strict enough that nothing else
    // passes it. Otherwise the grid is where the frame puts it.
    Result result = readGrid(picture, *levels, Placement(), yield);
    if (result.outcome != Outcome::Read) {
        if (const std::optional<Placement> framed = locateFrame(picture, *levels))
            result = readGrid(picture, *levels, *framed, yield);
    }
    std::fill(picture.brightness.begin(), picture.brightness.end(), 0);
    return result;
}

}  // namespace paperbackup

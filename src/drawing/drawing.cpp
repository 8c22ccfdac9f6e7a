// The drawing core's one object: the image store's images, the back
// buffer's pixels and what is left pending over them (drawing.h).
#include "drawing.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t OpaqueBlack = 0xFF000000u;
constexpr int ScreenPixels = ScreenWidth * ScreenHeight;

void CopyPixels(std::uint32_t* to, const std::uint32_t* from, int count)
{
    std::memcpy(to, from, std::size_t(count) * sizeof(std::uint32_t));
}

// A row drawn without transparency from colours that may carry alpha.
void CopyOpaque(std::uint32_t* __restrict screen, const std::uint32_t* __restrict source, int count)
{
    for (int i = 0; i < count; ++i) {
        screen[i] = source[i] | OpaqueBlack;
    }
}

// Calls visit(begin, end, blend) for each of image row `row`'s runs, cut to
// the image columns [left, right) that land on the screen.
template <class Visit>
[[gnu::always_inline]] inline void ForEachRunOnScreen(const DrawableImage& image, int row, int left, int right,
                                                      Visit visit)
{
    const DrawRun* run = image.runs.data() + image.rowRuns[row];
    const DrawRun* last = image.runs.data() + image.rowRuns[row + 1];
    for (; run != last && run->begin < right; ++run) {
        const int begin = std::max<int>(run->begin, left);
        const int end = std::min<int>(run->end, right);
        if (begin < end) {
            visit(begin, end, run->blend);
        }
    }
}

// The part of an image drawn at (x, y) that lands on the screen: columns
// [left, right) and rows [top, bottom) of the image.
struct OnScreen {
    int left;
    int top;
    int right;
    int bottom;

    bool WholeScreen() const { return right - left == ScreenWidth && bottom - top == ScreenHeight; }
};

bool FindOnScreen(const DrawableImage& image, int x, int y, OnScreen& part)
{
    if (x >= ScreenWidth || y >= ScreenHeight || x <= -image.width || y <= -image.height) {
        return false;
    }
    part.left = std::max(0, -x);
    part.top = std::max(0, -y);
    part.right = std::min(image.width, ScreenWidth - x);
    part.bottom = std::min(image.height, ScreenHeight - y);
    return part.left < part.right && part.top < part.bottom;
}

// A draw of one of the store's images, named by handle and identity.
struct StoredDraw {
    ImageHandle handle = 0;
    std::uint64_t identity = 0;
    int x = 0;
    int y = 0;
    bool transparent = false;

    bool operator==(const StoredDraw& other) const
    {
        return identity == other.identity && x == other.x && y == other.y && transparent == other.transparent;
    }
};

// What the buffer is to hold but does not yet: a clear, or one of the
// store's images covering the whole screen (the background, every frame),
// or the kept screen. Carried out when something reads or draws into the
// buffer; an opaque draw covering the whole screen makes it unneeded, and a
// draw with transparency is done together with the copy.
struct PendingPicture {
    enum class Source { None, Black, Image, Kept };
    Source source = Source::None;
    // For Source::Image: the image, and where in its pixels screen row 0
    // begins; its rows are the image's width apart.
    ImageHandle handle = 0;
    std::uint64_t identity = 0;
    std::size_t offset = 0;
};

// The last of the store's images laid over a pending picture of the store's,
// and the screen that made: the background and the moon of every frame,
// which never change, are copied from here instead of blended again.
struct KeptScreen {
    struct Key {
        std::uint64_t picture = 0;
        std::size_t pictureOffset = 0;
        std::uint64_t image = 0;
        int x = 0;
        int y = 0;

        bool operator==(const Key& other) const
        {
            return picture == other.picture && pictureOffset == other.pictureOffset && image == other.image &&
                   x == other.x && y == other.y;
        }
    };
    Key key;
    alignas(64) std::uint32_t pixels[ScreenPixels];
};

// What the whole screen was last laid from: a colour, one of the store's
// pictures, or a kept screen. Outside the stretches drawn since, the pixels
// are that picture's; two bases alike lay the same pixels.
struct Base {
    enum class Source { Unknown, Colour, Image, Kept };
    Source source = Source::Unknown;
    // Colour: the colour; Image: the image's identity and the offset of
    // screen row 0 in its pixels; Kept: the kept screen's key.
    std::uint64_t identity = 0;
    std::size_t offset = 0;
    KeptScreen::Key kept;

    bool operator==(const Base& other) const
    {
        return source != Source::Unknown && source == other.source && identity == other.identity &&
               offset == other.offset && kept == other.kept;
    }
};

// From a clear on, the draws of the store's images are listed rather than
// made, up to MaxListed of them. When the buffer is next read, a list the
// same as the one the buffer already holds (the title screen's, frame after
// frame) changes nothing, and so draws nothing; any other is drawn
// then, in order. A draw that cannot be listed draws the list first and
// then itself, and so does every draw after it until the next clear.
struct FrameList {
    static constexpr int MaxListed = 64;
    enum class State {
        Direct,   // draws go straight into the buffer
        Listing,  // since a clear, draws are listed
        Held,     // the buffer holds what `held` lists, and nothing else
    };
    State state = State::Direct;
    StoredDraw listed[MaxListed];
    int listedCount = 0;
    StoredDraw held[MaxListed];
    // -1: the buffer holds more than a list.
    int heldCount = -1;
};

// The last one-pixel image of the store's drawn: the line's cell, thousands
// of times a frame; 0 when none. Forgotten whenever the store changes.
struct RememberedCell {
    ImageHandle handle = 0;
    std::uint32_t colour = 0;
};

// The image store and the back buffer in one: the store's images, the
// pixels drawn from them and what is left pending. Whatever is pending is
// carried out before any image changes (ChangeImages), so that nothing is
// drawn from an image that has gone.
class Drawing {
public:
    // -- the store

    ImageHandle Add(DrawableImage&& image)
    {
        if (!HandlesLeft(1)) {
            return -1;
        }
        const bool ok = ChangeImages([&] {
            image.identity = ++identities_;
            images_.push_back(std::move(image));
        });
        return ok ? static_cast<ImageHandle>(images_.size()) : -1;
    }

    // The tiles, all joining the store or none; false when memory or
    // handles run out. Handles first + 1, first + 2, ...
    bool AddAll(std::vector<DrawableImage>& tiles, std::size_t& first)
    {
        first = images_.size();
        return HandlesLeft(tiles.size()) && ChangeImages([&] {
                   // Room for them all first: then nothing can fail.
                   images_.reserve(images_.size() + tiles.size());
                   for (DrawableImage& tile : tiles) {
                       tile.identity = ++identities_;
                       images_.push_back(std::move(tile));
                   }
               });
    }

    // The image behind a handle; null for any handle never given out and
    // for a released image.
    const DrawableImage* Find(ImageHandle handle) const
    {
        if (handle <= 0 || std::size_t(handle) > images_.size()) {
            return nullptr;
        }
        const DrawableImage* image = &images_[std::size_t(handle) - 1];
        return image->identity != 0 ? image : nullptr;
    }

    void ReleaseAll()
    {
        ChangeImages([&] {
            for (DrawableImage& image : images_) {
                image = DrawableImage{};
            }
        });
    }

    void Reset()
    {
        ChangeImages([&] { std::vector<DrawableImage>().swap(images_); });
    }

    // -- the back buffer

    const std::uint32_t* Pixels()
    {
        Settle();
        return pixels_;
    }

    // The frame as it is, and where it differs from the frame taken last:
    // only the stretches drawn since its base and the last frame's can, and
    // none at all when nothing was drawn.
    const std::uint32_t* Take(FrameChanges& changes)
    {
        Settle();
        changes.count = 0;
        if (drawnSinceTaken_) {
            if (base_ == takenBase_) {
                for (int y = 0; y < ScreenHeight; ++y) {
                    takenDrawn_.rows[y] |= drawn_.rows[y];
                }
            } else {
                std::fill_n(takenDrawn_.rows, ScreenHeight, WholeRow);
            }
            changes.count = TakeFrameChangesWithin(pixels_, taken_, takenDrawn_, changes.rects);
            takenBase_ = base_;
            takenDrawn_ = drawn_;
            drawnSinceTaken_ = false;
        }
        return pixels_;
    }

    void Clear()
    {
        if (list_.state == FrameList::State::Direct) {
            list_.heldCount = -1;
        }
        list_.state = FrameList::State::Listing;
        list_.listedCount = 0;
    }

    void Fill(std::uint32_t colour)
    {
        list_.state = FrameList::State::Direct;
        list_.heldCount = -1;
        picture_ = PendingPicture{};
        std::fill_n(pixels_, ScreenPixels, colour | OpaqueBlack);
        LayBase(ColourBase(colour | OpaqueBlack));
    }

    // The line's cells: the same one-pixel image again, drawn opaque, is a
    // store each while nothing is held back that it would have to land on.
    // False when the draw is not one of those.
    [[gnu::always_inline]] bool DrawCell(int x, int y, ImageHandle handle, bool transparent)
    {
        if (handle != cell_.handle || handle == 0 || transparent || list_.state != FrameList::State::Direct ||
            picture_.source != PendingPicture::Source::None) {
            return false;
        }
        if (static_cast<unsigned>(x) < unsigned{ScreenWidth} && static_cast<unsigned>(y) < unsigned{ScreenHeight}) {
            pixels_[y * ScreenWidth + x] = cell_.colour;
            drawn_.rows[y] |= 1u << (x / StretchWidth);
            drawnSinceTaken_ = true;
        }
        return true;
    }

    // Any other draw of the store's images.
    [[gnu::noinline]] void DrawStored(int x, int y, ImageHandle handle, bool transparent)
    {
        const DrawableImage* image = Find(handle);
        if (image == nullptr) {
            return;
        }
        if (image->width == 1 && image->height == 1) {
            cell_ = RememberedCell{handle, image->onePixel};
        }
        if (list_.state == FrameList::State::Listing && list_.listedCount < FrameList::MaxListed) {
            list_.listed[list_.listedCount++] = StoredDraw{handle, image->identity, x, y, transparent};
            return;
        }
        GoDirect();
        DrawNow(*image, handle, x, y, transparent);
    }

    void DrawPassing(const DrawableImage& image, int x, int y, bool transparent)
    {
        GoDirect();
        DrawNow(image, 0, x, y, transparent);
    }

    bool UseBlend(BlendRunFunction run)
    {
        if (run == nullptr) {
            return false;
        }
        blendRun_ = run;
        return true;
    }

private:
    // Carries out whatever is still pending, so that no image's pixels are
    // needed for what was drawn so far.
    void Settle()
    {
        DrawList();
        SettlePicture();
    }

    bool HandlesLeft(std::size_t count) const { return images_.size() + count <= std::size_t{INT_MAX}; }

    // Every change to the images goes through here: whatever is pending is
    // carried out first, so that what was drawn from them is in the pixels.
    // False when memory ran out (the images are then as before).
    template <class Change>
    bool ChangeImages(Change change)
    {
        Settle();
        cell_ = RememberedCell{};
        try {
            change();
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    static Base ColourBase(std::uint32_t colour)
    {
        Base base;
        base.source = Base::Source::Colour;
        base.identity = colour;
        return base;
    }

    // The whole screen was just laid from `base`.
    void LayBase(const Base& base)
    {
        base_ = base;
        std::fill_n(drawn_.rows, ScreenHeight, 0u);
        drawnSinceTaken_ = true;
    }

    // Screen rows [top, bottom) were drawn into at columns [left, right).
    void Drew(int left, int top, int right, int bottom)
    {
        const int first = left / StretchWidth;
        const int last = (right - 1) / StretchWidth;
        const std::uint32_t mask = (last - first == 31 ? ~0u : (2u << (last - first)) - 1) << first;
        for (int y = top; y < bottom; ++y) {
            drawn_.rows[y] |= mask;
        }
        drawnSinceTaken_ = true;
    }

    const DrawableImage* Find(ImageHandle handle, std::uint64_t identity) const
    {
        const DrawableImage* image = Find(handle);
        return image != nullptr && image->identity == identity ? image : nullptr;
    }

    // Screen rows [first, end) from a picture whose rows are `stride`
    // pixels apart: one block where they lie end to end.
    void CopyPictureRows(const std::uint32_t* from, std::size_t stride, int first, int end)
    {
        if (stride == std::size_t(ScreenWidth)) {
            CopyPixels(pixels_ + first * ScreenWidth, from + std::size_t(first) * ScreenWidth,
                       (end - first) * ScreenWidth);
            return;
        }
        for (int y = first; y < end; ++y) {
            CopyPixels(pixels_ + y * ScreenWidth, from + std::size_t(y) * stride, ScreenWidth);
        }
    }

    // The pending picture's pixels and the distance between its rows; null
    // for black.
    const std::uint32_t* PicturePixels(std::size_t& stride) const
    {
        stride = ScreenWidth;
        switch (picture_.source) {
        case PendingPicture::Source::Kept:
            return kept_.pixels;
        case PendingPicture::Source::Image:
            if (const DrawableImage* image = Find(picture_.handle, picture_.identity)) {
                stride = std::size_t(image->width);
                return image->pixels.data() + picture_.offset;
            }
            return nullptr;
        default:
            return nullptr;
        }
    }

    void SettlePicture()
    {
        if (picture_.source == PendingPicture::Source::None) {
            return;
        }
        std::size_t stride = 0;
        const std::uint32_t* from = PicturePixels(stride);
        const Base base = PictureBase();
        picture_ = PendingPicture{};
        if (from == nullptr) {
            std::fill_n(pixels_, ScreenPixels, OpaqueBlack);
            LayBase(ColourBase(OpaqueBlack));
            return;
        }
        CopyPictureRows(from, stride, 0, ScreenHeight);
        LayBase(base);
    }

    // The pending picture as a base.
    Base PictureBase() const
    {
        Base base;
        switch (picture_.source) {
        case PendingPicture::Source::Kept:
            base.source = Base::Source::Kept;
            base.kept = kept_.key;
            return base;
        case PendingPicture::Source::Image:
            if (Find(picture_.handle, picture_.identity) != nullptr) {
                base.source = Base::Source::Image;
                base.identity = picture_.identity;
                base.offset = picture_.offset;
                return base;
            }
            return ColourBase(OpaqueBlack);
        default:
            return ColourBase(OpaqueBlack);
        }
    }

    // A draw with transparency over the pending picture, both in one pass:
    // each screen pixel is written once, from the picture, the image, or
    // the image blended over the picture.
    void DrawOverPicture(const DrawableImage& image, int x, int y, const OnScreen& part)
    {
        std::size_t stride = 0;
        const std::uint32_t* under = PicturePixels(stride);
        const Base base = PictureBase();
        picture_ = PendingPicture{};
        LayBase(base);
        Drew(x + part.left, y + part.top, x + part.right, y + part.bottom);
        // The rows above and below the image, then the image's own.
        CopyPictureRows(under, stride, 0, y + part.top);
        CopyPictureRows(under, stride, y + part.bottom, ScreenHeight);
        for (int screenY = y + part.top; screenY < y + part.bottom; ++screenY) {
            std::uint32_t* screenRow = pixels_ + screenY * ScreenWidth;
            const std::uint32_t* underRow = under + std::size_t(screenY) * stride;
            const int row = screenY - y;
            const std::uint32_t* source = image.pixels.data() + std::size_t(row) * image.width;
            // Screen columns before `done` are written.
            int done = 0;
            ForEachRunOnScreen(image, row, part.left, part.right, [&](int begin, int end, bool blend) {
                const int at = x + begin;
                CopyPixels(screenRow + done, underRow + done, at - done);
                if (blend) {
                    blendRun_(screenRow + at, underRow + at, source + begin, end - begin);
                } else {
                    CopyPixels(screenRow + at, source + begin, end - begin);
                }
                done = x + end;
            });
            CopyPixels(screenRow + done, underRow + done, ScreenWidth - done);
        }
    }

    // DrawOverPicture, or, when the same image of the store's was last laid
    // over the same picture of the store's at the same place, that screen
    // as the new picture.
    void DrawOverPendingPicture(const DrawableImage& image, ImageHandle handle, int x, int y, const OnScreen& part)
    {
        if (picture_.source == PendingPicture::Source::Image && Find(picture_.handle, picture_.identity) == nullptr) {
            // Its image went before it was drawn (the store settles the
            // buffer before it changes, so this never happens): black.
            SettlePicture();
            DrawBlended(image, x, y, part);
            return;
        }
        const bool keep = handle != 0 && picture_.source == PendingPicture::Source::Image;
        const KeptScreen::Key now{keep ? picture_.identity : 0, picture_.offset, image.identity, x, y};
        if (keep && now == kept_.key) {
            picture_ = PendingPicture{};
            picture_.source = PendingPicture::Source::Kept;
            return;
        }
        DrawOverPicture(image, x, y, part);
        if (keep) {
            std::memcpy(kept_.pixels, pixels_, sizeof kept_.pixels);
            kept_.key = now;
            // The pixels are the kept screen's now, wholly.
            Base base;
            base.source = Base::Source::Kept;
            base.kept = now;
            LayBase(base);
        }
    }

    // handle: the store's image drawn, or 0 for a passing one.
    void DrawNow(const DrawableImage& image, ImageHandle handle, int x, int y, bool transparent)
    {
        if (image.width == 1 && image.height == 1) {
            DrawOnePixel(image, x, y, transparent);
            return;
        }
        OnScreen part{};
        if (!FindOnScreen(image, x, y, part) || (transparent && image.keyedEmpty)) {
            return;
        }
        const bool opaque = !transparent || image.keyedOpaque;
        // Every pixel is opaque already unless the image has transparency
        // and is drawn without it.
        const bool forceOpaque = !transparent && image.hasTransparency && !image.keyedOpaque;
        if (opaque && part.WholeScreen()) {
            // Whatever the buffer held or was to hold is covered.
            picture_ = PendingPicture{};
            if (handle != 0 && !forceOpaque) {
                // Left to the next read, or to the next draw, which then
                // lays itself over this picture as it copies it.
                picture_.source = PendingPicture::Source::Image;
                picture_.handle = handle;
                picture_.identity = image.identity;
                picture_.offset = std::size_t(part.top) * image.width + part.left;
                return;
            }
        } else if (!opaque && picture_.source != PendingPicture::Source::None &&
                   picture_.source != PendingPicture::Source::Black) {
            DrawOverPendingPicture(image, handle, x, y, part);
            return;
        } else {
            SettlePicture();
        }
        if (opaque) {
            DrawOpaque(image, x, y, part, forceOpaque);
        } else {
            DrawBlended(image, x, y, part);
        }
    }

    void DrawOnePixel(const DrawableImage& image, int x, int y, bool transparent)
    {
        if (static_cast<unsigned>(x) >= unsigned{ScreenWidth} || static_cast<unsigned>(y) >= unsigned{ScreenHeight} ||
            (transparent && image.keyedEmpty)) {
            return;
        }
        SettlePicture();
        Drew(x, y, x + 1, y + 1);
        std::uint32_t& screen = pixels_[y * ScreenWidth + x];
        screen = !transparent || image.keyedOpaque ? image.onePixel : BlendPixel(image.pixels[0], screen);
    }

    void DrawOpaque(const DrawableImage& image, int x, int y, const OnScreen& part, bool forceOpaque)
    {
        const int width = part.right - part.left;
        Drew(x + part.left, y + part.top, x + part.right, y + part.bottom);
        for (int row = part.top; row < part.bottom; ++row) {
            std::uint32_t* to = pixels_ + ((y + row) * ScreenWidth + x + part.left);
            const std::uint32_t* from = image.pixels.data() + std::size_t(row) * image.width + part.left;
            if (forceOpaque) {
                CopyOpaque(to, from, width);
            } else {
                CopyPixels(to, from, width);
            }
        }
    }

    void DrawBlended(const DrawableImage& image, int x, int y, const OnScreen& part)
    {
        Drew(x + part.left, y + part.top, x + part.right, y + part.bottom);
        for (int row = part.top; row < part.bottom; ++row) {
            const std::uint32_t* source = image.pixels.data() + std::size_t(row) * image.width;
            // Screen pixel of image column c: screenRow[x + c].
            std::uint32_t* screenRow = pixels_ + (y + row) * ScreenWidth;
            ForEachRunOnScreen(image, row, part.left, part.right, [&](int begin, int end, bool blend) {
                if (blend) {
                    blendRun_(screenRow + (x + begin), screenRow + (x + begin), source + begin, end - begin);
                } else {
                    CopyPixels(screenRow + (x + begin), source + begin, end - begin);
                }
            });
        }
    }

    // Makes the buffer hold what the list says.
    void DrawList()
    {
        if (list_.state != FrameList::State::Listing) {
            return;
        }
        list_.state = FrameList::State::Held;
        const int count = list_.listedCount;
        if (count == list_.heldCount && std::equal(list_.listed, list_.listed + count, list_.held)) {
            return;
        }
        picture_ = PendingPicture{};
        picture_.source = PendingPicture::Source::Black;
        for (int i = 0; i < count; ++i) {
            const StoredDraw& draw = list_.listed[i];
            if (const DrawableImage* image = Find(draw.handle, draw.identity)) {
                DrawNow(*image, draw.handle, draw.x, draw.y, draw.transparent);
            }
        }
        SettlePicture();
        std::copy(list_.listed, list_.listed + count, list_.held);
        list_.heldCount = count;
    }

    // From here on the buffer holds more than a list.
    void GoDirect()
    {
        if (list_.state == FrameList::State::Direct) {
            return;
        }
        DrawList();
        list_.state = FrameList::State::Direct;
        list_.heldCount = -1;
    }

    // Image handle h is images_[h - 1]; a released image is left empty
    // there, and an empty image draws nothing.
    std::vector<DrawableImage> images_;
    // The last identity given to an image.
    std::uint64_t identities_ = 0;
    PendingPicture picture_;
    FrameList list_;
    RememberedCell cell_;
    // Chosen once, for the processor the game runs on.
    BlendRunFunction blendRun_ = WidestBlendRun();
    KeptScreen kept_;
    // What the whole screen was last laid from, and the stretches drawn
    // since; anything at all drawn since the last frame taken.
    Base base_;
    MayDiffer drawn_{};
    bool drawnSinceTaken_ = true;
    // The frame taken last: its pixels, its base and what was drawn over it.
    Base takenBase_;
    MayDiffer takenDrawn_{};
    alignas(64) std::uint32_t taken_[ScreenPixels] = {};
    // Last, so that a write past the buffer's end leaves the object.
    alignas(64) std::uint32_t pixels_[ScreenPixels];
};

// The one drawing object.
Drawing drawing;

// Every tile must start inside the image.
bool TilesStartInside(const DecodedImage& decoded, int count, int across, int tileWidth, int tileHeight,
                      std::string& reason)
{
    for (int i = 0; i < count; ++i) {
        const std::int64_t left = std::int64_t{tileWidth} * (i % across);
        const std::int64_t top = std::int64_t{tileHeight} * (i / across);
        if (left >= decoded.width || top >= decoded.height) {
            reason = "tile " + std::to_string(i) + " starts outside the " + std::to_string(decoded.width) + "x" +
                     std::to_string(decoded.height) + " image";
            return false;
        }
    }
    return true;
}

}  // namespace

ImageHandle AddImage(const DecodedImage& decoded)
{
    DrawableImage image;
    if (!PrepareImage(decoded, 0, 0, decoded.width, decoded.height, image)) {
        return -1;
    }
    return drawing.Add(std::move(image));
}

ImageHandle AddReadiedImage(DrawableImage&& image)
{
    return drawing.Add(std::move(image));
}

bool TileArgumentsMakeSense(int count, int across, int down, int tileWidth, int tileHeight, ImageHandle* handles,
                            std::string& reason)
{
    if (handles == nullptr || count <= 0) {
        reason = "no handles to fill";
        return false;
    }
    std::fill_n(handles, count, -1);
    if (across <= 0 || down <= 0 || tileWidth <= 0 || tileHeight <= 0 ||
        std::int64_t{count} > std::int64_t{across} * down) {
        reason = std::to_string(count) + " tiles of " + std::to_string(tileWidth) + "x" + std::to_string(tileHeight) +
                 ", " + std::to_string(across) + " across, " + std::to_string(down) + " down";
        return false;
    }
    return true;
}

int AddImageTiles(const DecodedImage& decoded, int count, int across, int down, int tileWidth, int tileHeight,
                  ImageHandle* handles, std::string& reason)
{
    if (!TileArgumentsMakeSense(count, across, down, tileWidth, tileHeight, handles, reason) ||
        !TilesStartInside(decoded, count, across, tileWidth, tileHeight, reason)) {
        return -1;
    }
    std::vector<DrawableImage> tiles;
    bool ok = true;
    try {
        tiles.resize(std::size_t(count));
        for (int i = 0; ok && i < count; ++i) {
            const int left = tileWidth * (i % across);
            const int top = tileHeight * (i / across);
            const int width = std::min(tileWidth, decoded.width - left);
            const int height = std::min(tileHeight, decoded.height - top);
            ok = PrepareImage(decoded, left, top, width, height, tiles[std::size_t(i)]);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    std::size_t first = 0;
    if (!ok || !drawing.AddAll(tiles, first)) {
        reason = "out of memory";
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        handles[i] = static_cast<ImageHandle>(first + std::size_t(i) + 1);
    }
    return 0;
}

const DrawableImage* ImageForHandle(ImageHandle image)
{
    return drawing.Find(image);
}

void ReleaseStoredImages()
{
    drawing.ReleaseAll();
}

void ResetImageStore()
{
    drawing.Reset();
}

const std::uint32_t* BackBufferPixels()
{
    return drawing.Pixels();
}

const std::uint32_t* TakeFrame(FrameChanges& changes)
{
    return drawing.Take(changes);
}

void BackBufferClear()
{
    drawing.Clear();
}

void BackBufferFill(std::uint32_t colour)
{
    drawing.Fill(colour);
}

void BackBufferDrawImage(int x, int y, ImageHandle image, bool transparent)
{
    if (!drawing.DrawCell(x, y, image, transparent)) {
        drawing.DrawStored(x, y, image, transparent);
    }
}

void BackBufferDraw(const DrawableImage& image, int x, int y, bool transparent)
{
    drawing.DrawPassing(image, x, y, transparent);
}

bool UseBlendWidth(BlendWidth width)
{
    return drawing.UseBlend(BlendRunFor(width));
}

void UseWidestBlend()
{
    drawing.UseBlend(WidestBlendRun());
}

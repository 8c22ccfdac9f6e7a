#include "back_buffer.h"

#include <algorithm>
#include <cstring>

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

// From a clear on, the draws of the store's images are listed rather than
// made, up to MaxListed of them. When the buffer is next read, a list the
// same as the one the buffer already holds (the title screen's, frame after
// frame) changes nothing, and the reader is told so; any other is drawn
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
    // The buffer's pixels changed after the last read.
    bool changedSinceRead = true;
};

// The last one-pixel image of the store's drawn: the line's cell, thousands
// of times a frame; 0 when none. Forgotten whenever the store changes.
struct RememberedCell {
    ImageHandle handle = 0;
    std::uint32_t colour = 0;
};

class BackBuffer {
public:
    void UseImages(const DrawableImage* images, std::size_t count)
    {
        images_ = images;
        imageCount_ = count;
        cell_ = RememberedCell{};
    }

    const std::uint32_t* Pixels(bool* sameAsLastRead)
    {
        Settle();
        if (sameAsLastRead != nullptr) {
            // Straight draws are not counted: after any, every read is a change.
            *sameAsLastRead = list_.state == FrameList::State::Held && !list_.changedSinceRead;
        }
        list_.changedSinceRead = false;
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
        list_.changedSinceRead = true;
        picture_ = PendingPicture{};
        std::fill_n(pixels_, ScreenPixels, colour | OpaqueBlack);
    }

    void Settle()
    {
        DrawList();
        SettlePicture();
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
    // The store's image behind a handle; null for any handle never given
    // out and for a released image.
    const DrawableImage* Find(ImageHandle handle) const
    {
        if (handle <= 0 || std::size_t(handle) > imageCount_) {
            return nullptr;
        }
        const DrawableImage* image = images_ + (handle - 1);
        return image->identity != 0 ? image : nullptr;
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
        picture_ = PendingPicture{};
        if (from == nullptr) {
            std::fill_n(pixels_, ScreenPixels, OpaqueBlack);
            return;
        }
        CopyPictureRows(from, stride, 0, ScreenHeight);
    }

    // A draw with transparency over the pending picture, both in one pass:
    // each screen pixel is written once, from the picture, the image, or
    // the image blended over the picture.
    void DrawOverPicture(const DrawableImage& image, int x, int y, const OnScreen& part)
    {
        std::size_t stride = 0;
        const std::uint32_t* under = PicturePixels(stride);
        picture_ = PendingPicture{};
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
        std::uint32_t& screen = pixels_[y * ScreenWidth + x];
        screen = !transparent || image.keyedOpaque ? image.onePixel : BlendPixel(image.pixels[0], screen);
    }

    void DrawOpaque(const DrawableImage& image, int x, int y, const OnScreen& part, bool forceOpaque)
    {
        const int width = part.right - part.left;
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
        list_.changedSinceRead = true;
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
        list_.changedSinceRead = true;
    }

    const DrawableImage* images_ = nullptr;
    std::size_t imageCount_ = 0;
    PendingPicture picture_;
    FrameList list_;
    RememberedCell cell_;
    // Chosen once, for the processor the game runs on.
    BlendRunFunction blendRun_ = WidestBlendRun();
    KeptScreen kept_;
    // Last, so that a write past the buffer's end leaves the object.
    alignas(64) std::uint32_t pixels_[ScreenPixels];
};

// The one back buffer.
BackBuffer buffer;

}  // namespace

void BackBufferUseImages(const DrawableImage* images, std::size_t count)
{
    buffer.UseImages(images, count);
}

const std::uint32_t* BackBufferPixels(bool* sameAsLastRead)
{
    return buffer.Pixels(sameAsLastRead);
}

void BackBufferClear()
{
    buffer.Clear();
}

void BackBufferFill(std::uint32_t colour)
{
    buffer.Fill(colour);
}

void BackBufferSettle()
{
    buffer.Settle();
}

void BackBufferDrawImage(int x, int y, ImageHandle image, bool transparent)
{
    if (!buffer.DrawCell(x, y, image, transparent)) {
        buffer.DrawStored(x, y, image, transparent);
    }
}

void BackBufferDraw(const DrawableImage& image, int x, int y, bool transparent)
{
    buffer.DrawPassing(image, x, y, transparent);
}

bool UseBlendWidth(BlendWidth width)
{
    return buffer.UseBlend(BlendRunFor(width));
}

void UseWidestBlend()
{
    buffer.UseBlend(WidestBlendRun());
}

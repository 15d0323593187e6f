// The pictures of the toolbars: the main toolbar's bitmap of eleven buttons and the debug toolbar's of six,
// 16 x 15 pixels each in 16 colours.
#include "app/toolbar_bitmap.h"

#include <array>

#include <QColor>

namespace
{

// The sixteen colours of the bitmap, one character each; a blank is transparent.
struct PaletteEntry
{
    // One character of a picture row; upper and lower case are different keys, so 'r' is the dark
    // red (128, 0, 0) and 'R' the bright one (255, 0, 0).
    char key;
    // Built with qRgb, which sets alpha to 255, so a pixel painted from the palette is fully
    // opaque.
    QRgb rgb;
};
// ColorOf searches this table by key and takes the first match, so a key may stand here only once.
// The blank has no entry because BitmapOf skips it before asking for a colour. The array size is
// part of the type: a new colour needs the 16 raised as well, or the table does not compile.
constexpr std::array<PaletteEntry, 16> PALETTE = {{
    {'k', qRgb(0, 0, 0)},
    {'r', qRgb(128, 0, 0)},
    {'g', qRgb(0, 128, 0)},
    {'o', qRgb(128, 128, 0)},
    {'n', qRgb(0, 0, 128)},
    {'p', qRgb(128, 0, 128)},
    {'t', qRgb(0, 128, 128)},
    {'s', qRgb(192, 192, 192)},
    {'d', qRgb(128, 128, 128)},
    {'R', qRgb(255, 0, 0)},
    {'G', qRgb(0, 255, 0)},
    {'Y', qRgb(255, 255, 0)},
    {'B', qRgb(0, 0, 255)},
    {'M', qRgb(255, 0, 255)},
    {'C', qRgb(0, 255, 255)},
    {'w', qRgb(255, 255, 255)},
}};

using Picture = std::array<const char*, TOOLBAR_BUTTON_HEIGHT>;

// clang-format off
// The buttons in bitmap order, left to right.
constexpr std::array<Picture, TOOLBAR_PICTURE_COUNT> PICTURES = {{
    // New
    {{
        "                ",
        "  kkkkkkkk      ",
        "  kwwwwwwkk     ",
        "  kwwwwwwkwk    ",
        "  kwwwwwwkkkk   ",
        "  kwwwwwwwwwk   ",
        "  kwwwwwwwwwk   ",
        "  kwwwwwwwwwk   ",
        "  kwwwwwwwwwk   ",
        "  kwwwwwwwwwk   ",
        "  kwwwwwwwwwk   ",
        "  kwwwwwwwwwk   ",
        "  kwwwwwwwwwk   ",
        "  kkkkkkkkkkk   ",
        "                ",
    }},
    // Open
    {{
        "                ",
        "                ",
        "  kkkk          ",
        " kYYYYk         ",
        " kYYYYYkkkkkk   ",
        " kYYYYYYYYYYk   ",
        " kYYkkkkkkkkkkk ",
        " kYkoooooooooook",
        " kYkooooooooook ",
        " kkoooooooooook ",
        " kkooooooooook  ",
        " koooooooooook  ",
        " kkkkkkkkkkkk   ",
        "                ",
        "                ",
    }},
    // Save
    {{
        "                ",
        " kkkkkkkkkkkkk  ",
        " knkwwwwwwwknk  ",
        " knkwwwwwwwknk  ",
        " knkwwwwwwwknk  ",
        " knkwwwwwwwknk  ",
        " knnkkkkkkknnk  ",
        " knnnnnnnnnnnk  ",
        " knnsssssssnnk  ",
        " knnsnnssssnnk  ",
        " knnsnnssssnnk  ",
        " knnsnnssssnnk  ",
        " kknsssssssnnk  ",
        "  kkkkkkkkkkkk  ",
        "                ",
    }},
    // Cut
    {{
        "                ",
        "    k      k    ",
        "    k      k    ",
        "    kk    kk    ",
        "     k    k     ",
        "     kk  kk     ",
        "      kkkk      ",
        "       kk       ",
        "      nnnn      ",
        "    nnn  nnn    ",
        "   n  n  n  n   ",
        "   n  n  n  n   ",
        "   n  n  n  n   ",
        "    nn    nn    ",
        "                ",
    }},
    // Copy
    {{
        "                ",
        " kkkkkkk        ",
        " kwwwwwk        ",
        " kwkkkwk        ",
        " kwwwwwk        ",
        " kwkkkkkkkkkk   ",
        " kwwwwkwwwwwk   ",
        " kwkkkkwkkkwk   ",
        " kwwwwkwwwwwk   ",
        " kkkkkkwkkkwk   ",
        "      kwwwwwk   ",
        "      kwkkkwk   ",
        "      kwwwwwk   ",
        "      kkkkkkk   ",
        "                ",
    }},
    // Paste
    {{
        "     kkkk       ",
        " kkkksssskkkk   ",
        " koookkkkoook   ",
        " kooooooooook   ",
        " kooooooooook   ",
        " koookkkkkkkkk  ",
        " koookwwwwwwwk  ",
        " koookwkkkkkwk  ",
        " koookwwwwwwwk  ",
        " koookwkkkkkwk  ",
        " koookwwwwwwwk  ",
        " koookwkkkkwwk  ",
        " kkkkkwwwwwwwk  ",
        "     kkkkkkkkk  ",
        "                ",
    }},
    // Print
    {{
        "                ",
        "    kkkkkkkk    ",
        "    kwwwwwwk    ",
        "    kwkkkkwk    ",
        "    kwwwwwwk    ",
        " kkkkkkkkkkkkkk ",
        " kssssssssssssk ",
        " ksssssssssGGsk ",
        " kssssssssssssk ",
        " kddddddddddddk ",
        " kkkkkkkkkkkkkk ",
        "   kwwwwwwwwk   ",
        "   kwkkkkkkwk   ",
        "   kwwwwwwwwk   ",
        "   kkkkkkkkkk   ",
    }},
    // About
    {{
        "                ",
        "     nnnnnn     ",
        "    nnnnnnnn    ",
        "   nnn    nnn   ",
        "   nnn    nnn   ",
        "          nnn   ",
        "         nnn    ",
        "        nnn     ",
        "       nnn      ",
        "       nnn      ",
        "                ",
        "       nnn      ",
        "       nnn      ",
        "                ",
        "                ",
    }},
    // Power
    {{
        "       RR       ",
        "       RR       ",
        "       RR       ",
        "       RR       ",
        "   RR  RR  RR   ",
        "  RR   RR   RR  ",
        "  RR   RR   RR  ",
        "  R    RR    R  ",
        "  R    RR    R  ",
        "  RR        RR  ",
        "  RR        RR  ",
        "   RR      RR   ",
        "   RRR    RRR   ",
        "    RRRRRRRR    ",
        "       RR       ",
    }},
    // Reset
    {{
        "                ",
        "     g          ",
        "    gggggggg    ",
        "   ggggggggggg  ",
        "    gg     ggg  ",
        "     g      ggg ",
        "  gg         gg ",
        "  gg         gg ",
        "  gg         gg ",
        "  gg         gg ",
        "   gg       gg  ",
        "   ggg     ggg  ",
        "    ggggggggg   ",
        "      ggggg     ",
        "                ",
    }},
    // Terminal
    {{
        "                ",
        " kkkkkkkkkkkkkk ",
        " kssssssssssssk ",
        " kskkkkkkkkkksk ",
        " kskGkkkkkkkksk ",
        " kskkGkkkkkkksk ",
        " kskkkGkkkkkksk ",
        " kskkGkkkkkkksk ",
        " kskGkkGGGkkksk ",
        " kskkkkkkkkkksk ",
        " kssssssssssssk ",
        " kkkkkkkkkkkkkk ",
        "      kssk      ",
        "   kkkkkkkkkk   ",
        "                ",
    }},
}};

// The debug toolbar's, in the order of DebugPicture. The three steps share the black dot of the instruction
// they start from: the arrow goes into it, over it or out of it.
constexpr std::array<Picture, DEBUG_PICTURE_COUNT> DEBUG_PICTURES = {{
    // Pause
    {{
        "                ",
        "                ",
        "   nnnn  nnnn   ",
        "   nBBn  nBBn   ",
        "   nBBn  nBBn   ",
        "   nBBn  nBBn   ",
        "   nBBn  nBBn   ",
        "   nBBn  nBBn   ",
        "   nBBn  nBBn   ",
        "   nBBn  nBBn   ",
        "   nBBn  nBBn   ",
        "   nBBn  nBBn   ",
        "   nnnn  nnnn   ",
        "                ",
        "                ",
    }},
    // Continue
    {{
        "                ",
        "   g            ",
        "   gg           ",
        "   gGg          ",
        "   gGGg         ",
        "   gGGGg        ",
        "   gGGGGg       ",
        "   gGGGGGg      ",
        "   gGGGGGGg     ",
        "   gGGGGGg      ",
        "   gGGGGg       ",
        "   gGGGg        ",
        "   gGGg         ",
        "   gGg          ",
        "   gg           ",
    }},
    // Step
    {{
        "       nn       ",
        "       nn       ",
        "       nn       ",
        "       nn       ",
        "       nn       ",
        "    nnnnnnnn    ",
        "     nnnnnn     ",
        "      nnnn      ",
        "       nn       ",
        "                ",
        "      kkkk      ",
        "     kkkkkk     ",
        "     kkkkkk     ",
        "      kkkk      ",
        "                ",
    }},
    // Step over
    {{
        "                ",
        "     nnnnnn     ",
        "   nnnnnnnnnn   ",
        "  nnn      nnn  ",
        "  nn        nn  ",
        "  nn      nnnnnn",
        "  nn       nnnn ",
        "  nn        nn  ",
        "                ",
        "                ",
        "      kkkk      ",
        "     kkkkkk     ",
        "     kkkkkk     ",
        "      kkkk      ",
        "                ",
    }},
    // Step out
    {{
        "       nn       ",
        "      nnnn      ",
        "     nnnnnn     ",
        "    nnnnnnnn    ",
        "       nn       ",
        "       nn       ",
        "       nn       ",
        "       nn       ",
        "       nn       ",
        "                ",
        "      kkkk      ",
        "     kkkkkk     ",
        "     kkkkkk     ",
        "      kkkk      ",
        "                ",
    }},
    // Breakpoint
    {{
        "                ",
        "                ",
        "     rrrrrr     ",
        "    rRRRRRRr    ",
        "   rRRwwRRRRr   ",
        "   rRwwRRRRRr   ",
        "   rRRRRRRRRr   ",
        "   rRRRRRRRRr   ",
        "   rRRRRRRRRr   ",
        "   rRRRRRRRRr   ",
        "    rRRRRRRr    ",
        "     rrrrrr     ",
        "                ",
        "                ",
        "                ",
    }},
    // Step back: the arrow turns back from the instruction
    {{
        "    n           ",
        "   nn           ",
        "  nnnnnnnnnn    ",
        " nnnnnnnnnnnn   ",
        "  nnn      nnn  ",
        "   nn       nn  ",
        "    n       nn  ",
        "            nn  ",
        "            nn  ",
        "                ",
        "      kkkk      ",
        "     kkkkkk     ",
        "     kkkkkk     ",
        "      kkkk      ",
        "                ",
    }},
}};
// clang-format on

QRgb ColorOf(char key)
{
    // A linear search is enough for sixteen entries, and the order of the table has no effect on
    // the result as long as the keys differ. The comparison is exact, so 'g' finds (0, 128, 0) and
    // 'G' finds (0, 255, 0).
    for (const PaletteEntry& entry : PALETTE)
        if (entry.key == key)
            return entry.rgb;
    // A character that is not in the palette ends here with alpha 0, so a mistyped key in a
    // picture shows as a hole in the button and raises no error.
    return qRgba(0, 0, 0, 0);
}

// Paints a table of pictures side by side into one image. N is deduced from the array, so the main
// and the debug toolbar share this code and the width follows the table: 11 pictures give 176
// pixels, 7 give 112. Each row string must have at least 16 characters, since the loops read
// columns 0 to 15 without checking the length. Each picture needs all 15 rows, because a row left
// out of the initialiser would be a null pointer.
template <std::size_t N> QImage BitmapOf(const std::array<Picture, N>& pictures)
{
    // The format has an alpha channel because the blanks have to stay transparent; a format
    // without alpha would give the buttons a solid background.
    QImage bitmap(TOOLBAR_BUTTON_WIDTH * static_cast<int>(N), TOOLBAR_BUTTON_HEIGHT, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, and the loops below write only the painted ones, so
    // without this fill the blanks would show whatever was in memory.
    bitmap.fill(Qt::transparent);
    // Picture i starts at column i * 16. The Save picture, for instance, has index 2, so its first
    // black pixel at row 1, column 1 lands at x = 2 * 16 + 1 = 33, y = 1. The row is the y index
    // and the character within it the x index.
    for (std::size_t i = 0; i < N; ++i)
        for (int y = 0; y < TOOLBAR_BUTTON_HEIGHT; ++y)
            for (int x = 0; x < TOOLBAR_BUTTON_WIDTH; ++x)
                if (pictures[i][y][x] != ' ')
                    bitmap.setPixel(static_cast<int>(i) * TOOLBAR_BUTTON_WIDTH + x, y,
                                    ColorOf(pictures[i][y][x]));
    return bitmap;
}

} // namespace

// Paints the bitmap anew on each call and keeps no copy, so a caller that needs several buttons
// should hold on to the result and cut the pictures from it with ToolbarPicture.
QImage ToolbarBitmap()
{
    return BitmapOf(PICTURES);
}

// Cuts one button out of a bitmap made by ToolbarBitmap or DebugToolbarBitmap; both have the same
// cell size, so the same arithmetic serves for both. The index counts pictures and not toolbar
// positions, because separators have no picture.
QImage ToolbarPicture(const QImage& bitmap, int index)
{
    // Index 10 of the main bitmap covers x = 160 to 175, its last 16 columns. The index is not
    // checked: QImage::copy fills whatever lies outside the source with zero pixels, so an index
    // past the end gives a fully transparent picture of the normal size.
    return bitmap.copy(index * TOOLBAR_BUTTON_WIDTH, 0, TOOLBAR_BUTTON_WIDTH, TOOLBAR_BUTTON_HEIGHT);
}

// Counterpart of ToolbarBitmap for the debug toolbar: seven cells of 16 pixels, 112 x 15 in all.
// It too is painted afresh on each call.
QImage DebugToolbarBitmap()
{
    return BitmapOf(DEBUG_PICTURES);
}

// The bitmap must be the one from DebugToolbarBitmap; given the main toolbar's, the call would
// return an unrelated button without any error.
QImage DebugToolbarPicture(const QImage& bitmap, DebugPicture picture)
{
    // The enumerator's value is the cell index, so DebugPicture and DEBUG_PICTURES must keep the
    // same order. StepBack, for example, has the value 6 and is cut from x = 96 to 111. A new
    // picture needs an enumerator, a table entry at the same place and a higher
    // DEBUG_PICTURE_COUNT.
    return ToolbarPicture(bitmap, static_cast<int>(picture));
}

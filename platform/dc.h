// Drawing on a window or a printer: colours, pens, brushes, fonts and the device context that paints them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rect.h"

// A colour as the 24-bit value 0x00BBGGRR: red in bits 7 to 0, green in bits 15 to 8, blue in bits 23 to 16.
// Colour arithmetic on the whole value (shifts, OR) relies on this layout.
using COLORREF = std::uint32_t;

constexpr COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>(r & 0xFF) | static_cast<COLORREF>(g & 0xFF) << 8 |
           static_cast<COLORREF>(b & 0xFF) << 16;
}
constexpr int GetRValue(COLORREF c)
{
    return static_cast<int>(c & 0xFF);
}
constexpr int GetGValue(COLORREF c)
{
    return static_cast<int>(c >> 8 & 0xFF);
}
constexpr int GetBValue(COLORREF c)
{
    return static_cast<int>(c >> 16 & 0xFF);
}

// Pen styles. For lines both draw the same solid stroke; an inside-frame pen would keep the outline of a
// closed figure inside its rectangle.
constexpr int PS_SOLID = 0;
constexpr int PS_INSIDEFRAME = 6;

// Font weights.
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;

// DrawText format flags. Without DT_SINGLELINE the text is broken at its line feeds and drawn from the top
// of the rectangle; DT_VCENTER and DT_BOTTOM apply to single-line text only.
constexpr unsigned DT_TOP = 0x00;
constexpr unsigned DT_LEFT = 0x00;
constexpr unsigned DT_CENTER = 0x01;
constexpr unsigned DT_VCENTER = 0x04;
constexpr unsigned DT_BOTTOM = 0x08;
constexpr unsigned DT_SINGLELINE = 0x20;

// Drawing objects are plain values owned by whoever creates them, usually a local of the drawing routine.
// A device context only points at the objects selected into it, so an object must stay alive while it is
// selected: the routine restores the previous selection before its own objects leave scope. The objects
// cannot be copied, which keeps the identity that SelectObject hands back.
class CGdiObject
{
public:
    CGdiObject() = default;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

protected:
    ~CGdiObject() = default;
};

// A pen of the given style, width in pixels and colour. A pen wider than one pixel is geometric with round
// ends and joins, so a zero-length stroke paints a round dot of the pen's width; a width below 2 draws a
// one-pixel line.
class CPen : public CGdiObject
{
public:
    CPen(int style, int width, COLORREF color) : m_nStyle(style), m_nWidth(width), m_color(color) {}

    int GetStyle() const { return m_nStyle; }
    int GetWidth() const { return m_nWidth; }
    COLORREF GetColor() const { return m_color; }

private:
    int m_nStyle;
    int m_nWidth;
    COLORREF m_color;
};

// A solid brush.
class CBrush : public CGdiObject
{
public:
    explicit CBrush(COLORREF color) : m_color(color) {}

    COLORREF GetColor() const { return m_color; }

private:
    COLORREF m_color;
};

// A font given by face, cell height in pixels and weight; everything else is fixed: upright, no underline
// or strike-out, normal width, horizontal, ANSI character set, default precision and quality, proportional
// sans-serif family. The height is passed through as given; a height below 1 asks for the face's default
// size.
class CFont : public CGdiObject
{
public:
    CFont(int height, int weight) : CFont("Arial", height, weight) {}
    CFont(const char* face, int height, int weight) : m_strFace(face), m_nHeight(height), m_nWeight(weight) {}

    const std::string& GetFaceName() const { return m_strFace; }
    int GetHeight() const { return m_nHeight; }
    int GetWeight() const { return m_nWeight; }

private:
    std::string m_strFace;
    int m_nHeight;
    int m_nWeight;
};

// A device context: the selected pen, brush and font, the text and background colours, the current
// position, and the drawing operations that use them. A new context has a one-pixel black solid pen, a
// white brush, the system font, black text on a white background and the position (0, 0). Every rectangle
// is legal, also an empty or inverted one.
//
// This class keeps the state; a backend derives from it and paints each primitive with the state it reads
// through the Get... functions.
class CDC
{
public:
    CDC();
    virtual ~CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // Selects an object and returns the one selected before, for the caller to select again when it is
    // done. A null pointer changes nothing and returns null.
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);

    // Set a colour and return the previous one.
    COLORREF SetBkColor(COLORREF color);
    COLORREF SetTextColor(COLORREF color);

    const CPen& GetCurrentPen() const { return *m_pPen; }
    const CBrush& GetCurrentBrush() const { return *m_pBrush; }
    const CFont& GetCurrentFont() const { return *m_pFont; }
    COLORREF GetBkColor() const { return m_bkColor; }
    COLORREF GetTextColor() const { return m_textColor; }
    CPoint GetCurrentPosition() const { return m_position; }

    // True while the context's own default pen, brush and font are selected.
    bool HasStockObjectsSelected() const;

    // Moves the current position without drawing; returns the previous position.
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(CPoint point) { return MoveTo(point.x, point.y); }
    // Draws a line with the pen from the current position to the point, which becomes the current position.
    void LineTo(int x, int y);
    void LineTo(CPoint point) { LineTo(point.x, point.y); }

    // Outlines the rectangle with the pen and fills its inside with the brush. With a one-pixel pen the
    // figure covers the pixels left to right - 1 and top to bottom - 1.
    void Rectangle(const CRect& rect);
    void Rectangle(int left, int top, int right, int bottom) { Rectangle(CRect(left, top, right, bottom)); }
    // Draws a one-pixel border just inside the rectangle with the given brush; pen and selected brush are
    // not used. A null brush draws nothing.
    void FrameRect(const CRect& rect, const CBrush* brush);
    // The ellipse inside the rectangle, cut counterclockwise from the ray towards start to the ray towards
    // end; equal rays give the full ellipse. A pie is outlined with the pen (arc and both radii) and filled
    // with the brush; an arc is the outline of the curve alone.
    void Pie(const CRect& rect, CPoint start, CPoint end);
    void Arc(const CRect& rect, CPoint start, CPoint end);
    // Draws the text in the text colour on the background colour with the selected font, placed in the
    // rectangle by the DT_ flags.
    void DrawText(const std::string& text, const CRect& rect, unsigned flags);
    // XORs a dotted frame just inside the rectangle; drawing it twice removes it.
    void DrawFocusRect(const CRect& rect);
    // Inverts every pixel of the rectangle.
    void InvertRect(const CRect& rect);

protected:
    virtual void PaintLine(CPoint from, CPoint to) = 0;
    virtual void PaintRectangle(const CRect& rect) = 0;
    virtual void PaintFrameRect(const CRect& rect, const CBrush& brush) = 0;
    virtual void PaintPie(const CRect& rect, CPoint start, CPoint end) = 0;
    virtual void PaintArc(const CRect& rect, CPoint start, CPoint end) = 0;
    virtual void PaintText(const std::string& text, const CRect& rect, unsigned flags) = 0;
    virtual void PaintFocusRect(const CRect& rect) = 0;
    virtual void PaintInvertRect(const CRect& rect) = 0;
    // Told of every MoveTo; nothing is painted.
    virtual void PositionMoved(CPoint /*point*/) {}

private:
    // Puts an object into its slot and hands back the one that was there; null changes nothing.
    template <class T> static T* Select(T*& slot, T* object)
    {
        if (object == nullptr)
            return nullptr;
        T* previous = slot;
        slot = object;
        return previous;
    }

    CPen m_stockPen{PS_SOLID, 1, RGB(0, 0, 0)};
    CBrush m_stockBrush{RGB(255, 255, 255)};
    CFont m_stockFont{"System", 0, FW_NORMAL};
    CPen* m_pPen = &m_stockPen;
    CBrush* m_pBrush = &m_stockBrush;
    CFont* m_pFont = &m_stockFont;
    COLORREF m_bkColor = RGB(255, 255, 255);
    COLORREF m_textColor = RGB(0, 0, 0);
    CPoint m_position;
};

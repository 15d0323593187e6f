// The front panel view with the panel at the bottom (the terminal above it): any size is kept, and the
// panel strip is the largest 3:1 one no higher than half the view, centred across at the bottom.
#include <gtest/gtest.h>

#include "panel/trainer_view.h"
#include "tests/support/fake_window.h"

namespace
{

// A child window whose geometry the program sets; SetWindowPos reports the change to the view at once.
class CSizedWindow : public CFakeWindow
{
public:
    explicit CSizedWindow(CView& view) : m_view(view) {}

    CRect GetClientRect() const override { return {0, 0, m_cx, m_cy}; }
    void SetWindowPos(int x, int y, int cx, int cy) override
    {
        ++m_nCorrections;
        Resize(x, y, cx, cy);
    }
    void Resize(int x, int y, int cx, int cy)
    {
        m_cx = cx, m_cy = cy;
        m_view.OnWindowPosChanged({x, y, cx, cy, 0});
    }

    int m_nCorrections = 0;
    int m_cx = 0, m_cy = 0;

private:
    CView& m_view;
};

struct PanelAtBottom : ::testing::Test
{
    CVekTrainerView view;
    CSizedWindow wnd{view};

    PanelAtBottom()
    {
        view.SetWnd(&wnd);
        view.SetPanelAtBottom(true);
    }
    ~PanelAtBottom() override { view.SetWnd(nullptr); }
};

TEST_F(PanelAtBottom, TheViewKeepsItsSizeAndThePanelLiesInTheLargestStripAtTheBottom)
{
    struct Case
    {
        const char* name;
        int cx, cy;
        CRect strip;
    };
    const Case cases[] = {
        {"tall and narrow: as wide as the view", 480, 860, {0, 700, 480, 860}},
        {"wide and low: half as high, centred", 1600, 420, {485, 210, 1115, 420}},
        {"exactly 3:2", 900, 600, {0, 300, 900, 600}},
        {"a width that 3 does not divide", 901, 900, {0, 600, 900, 900}},
        {"an odd height", 1000, 301, {275, 151, 725, 301}},
        {"tiny", 5, 3, {1, 2, 4, 3}},
        {"empty", 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        wnd.Resize(0, 0, c.cx, c.cy);
        EXPECT_EQ(wnd.m_nCorrections, 0);
        EXPECT_EQ(CVekTrainerView::BottomPanelRect(c.cx, c.cy), c.strip);
        EXPECT_EQ(view.GetPanelRect(), c.strip);
        // The widgets side by side in the strip, as the 3:2 view lays them out in its lower half.
        const int x = c.strip.left, w = c.strip.Width();
        EXPECT_EQ(static_cast<const CRect&>(view.m_userDisplay),
                  CRect(x, c.strip.top, x + w / 4, c.strip.bottom));
        EXPECT_EQ(static_cast<const CRect&>(view.m_binIO),
                  CRect(x + w / 4, c.strip.top, x + 2 * (w / 4), c.strip.bottom));
        EXPECT_EQ(static_cast<const CRect&>(view.m_keyPad),
                  CRect(x + w / 2, c.strip.top, x + 2 * (w / 2), c.strip.bottom));
    }
}

TEST_F(PanelAtBottom, WithoutItTheViewCorrectsItsProportionsAgain)
{
    wnd.Resize(0, 0, 1600, 420);
    view.SetPanelAtBottom(false);
    wnd.Resize(0, 0, 1600, 420);
    EXPECT_EQ(wnd.m_nCorrections, 1);
    EXPECT_EQ(wnd.m_cx, 630);
    EXPECT_EQ(wnd.m_cy, 420);
    EXPECT_EQ(view.GetPanelRect(), CRect(0, 210, 630, 420));
}

} // namespace

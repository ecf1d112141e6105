// Every form at the common display scales, laid out from the same design rows:
// controls inside their parents, no new overlaps, sizes within a pixel of the
// scaled design, pixel for pixel the design at 96 dpi; and a form that moves to
// a monitor of another dpi lays itself out as if it had been created there.
#include <cmath>
#include <map>

#include "forms/controls.h"
#include "forms/scaling.h"
#include "program_fixture.h"

namespace veilon::test {
namespace {

using forms::Control;
using forms::Form;

struct Placed {
    Rect design; // the design rectangle, relative to the parent
    Rect actual; // where it lies, relative to the parent
    Rect parentClient;
    const Control* parent;
    bool aligned; // placed by layout rather than by its design position
    forms::Align align = forms::Align::None;
};

Rect actualOf(const Control& c) {
    return {c.left(), c.top(), c.left() + c.width(), c.top() + c.height()};
}

bool overlap(const Rect& a, const Rect& b) {
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom &&
           a.width() > 0 && a.height() > 0 && b.width() > 0 && b.height() > 0;
}

// Every control of every form, by form and control name.
using Layout = std::map<std::string, Placed>;

void collect(const Control& c, const Rect& client, const std::string& prefix, Layout& out) {
    for (const Control* child : c.children()) {
        bool aligned = child->align() != forms::Align::None ||
                       dynamic_cast<const forms::TabSheet*>(child) != nullptr;
        out[prefix + child->name()] = {child->designBounds(), actualOf(*child), client, &c, aligned,
                                       child->align()};
        collect(*child, {0, 0, child->width(), child->height()}, prefix, out);
    }
}

class ScalingTest : public ProgramTest {
protected:
    Layout layoutAt(int dpi) {
        app.reset();
        backend.setMonitorDpi(dpi);
        create();
        return currentLayout();
    }
    Layout currentLayout() {
        Layout out;
        for (Form* f : app->forms()) {
            winapi::Point client = backend.clientSize(*f);
            out[f->name()] = {{0, 0, f->designClientWidth(), f->designClientHeight()},
                              {0, 0, client.x, client.y},
                              {},
                              nullptr,
                              true};
            collect(*f, {0, 0, client.x, client.y}, f->name() + ".", out);
        }
        return out;
    }
};

TEST(Scaling, DesignPixelsScaleWithMulDivRounding) {
    struct Case {
        int design, dpi, expected;
    };
    const Case cases[] = {
        {11, 96, 11},    {11, 120, 14}, {11, 144, 17}, {11, 192, 22}, {19, 144, 29},
        {150, 120, 188}, {-4, 144, -6}, {0, 192, 0},   {1, 144, 2},   {1, 120, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(forms::scaleToDpi(c.design, c.dpi), c.expected) << c.design << " at " << c.dpi;
    EXPECT_EQ(forms::unscaleFromDpi(788, 144), 525);
}

TEST(Scaling, AControlFlushWithItsParentsEdgeStaysInsideWhereRoundingDiffers) {
    // At 150 % a panel at 1 spans 1.5 .. 6: its edges round apart from its width.
    // A child flush with the panel's far edge must still end inside it.
    SimDesktop desktop;
    forms::HeadlessBackend backend{desktop};
    forms::Application app{backend};
    Form form(app, "Probe");
    auto& panel = form.add<forms::Panel>("Panel", nullptr);
    panel.setBounds(1, 1, 3, 3);
    auto& inner = form.add<forms::Panel>("Inner", &panel);
    inner.setBounds(1, 1, 2, 2);
    auto& child = form.add<forms::Button>("Child", &inner);
    child.setBounds(0, 0, 2, 2);
    auto& sibling = form.add<forms::Button>("Sibling", &panel);
    sibling.setBounds(0, 0, 1, 1);
    for (int dpi : {96, 120, 144, 168, 192, 240}) {
        form.setDpi(dpi);
        EXPECT_LE(inner.left() + inner.width(), panel.width()) << dpi;
        EXPECT_LE(child.left() + child.width(), inner.width()) << dpi;
        EXPECT_LE(child.top() + child.height(), inner.height()) << dpi;
        EXPECT_LE(sibling.left() + sibling.width(), inner.left()) << dpi;
        EXPECT_LE(std::abs(panel.width() - 3.0 * dpi / 96), 1.0) << dpi;
    }
    form.setDpi(96);
    EXPECT_EQ(actualOf(child), (Rect{0, 0, 2, 2}));
    EXPECT_EQ(actualOf(inner), (Rect{1, 1, 3, 3}));
}

TEST_F(ScalingTest, EveryFormIsItsDesignAtEveryCommonScale) {
    const Layout design = layoutAt(96);
    ASSERT_GT(design.size(), 60u);
    for (const auto& [name, p] : design) {
        // At 96 dpi every control is pixel for pixel where its row puts it.
        if (!p.aligned) {
            EXPECT_EQ(p.actual, p.design) << name;
        }
    }
    EXPECT_EQ(design.at("Form1").actual, (Rect{0, 0, 525, 451}));
    EXPECT_EQ(design.at("Form1.Tree").actual, (Rect{185, 0, 525, 407}));

    for (int dpi : {120, 144, 192}) {
        const Layout at = layoutAt(dpi);
        ASSERT_EQ(at.size(), design.size());
        const double scale = dpi / 96.0;
        for (const auto& [name, p] : at) {
            const Rect& a = p.actual;
            const Placed& was = design.at(name);
            if (p.parent) {
                // Inside the parent's client area.
                EXPECT_GE(a.Left, 0) << name << " at " << dpi;
                EXPECT_GE(a.Top, 0) << name << " at " << dpi;
                EXPECT_LE(a.Right, p.parentClient.Right) << name << " at " << dpi;
                EXPECT_LE(a.Bottom, p.parentClient.Bottom) << name << " at " << dpi;
            }
            // The size and place within a pixel of the scaled design; an aligned control's
            // thickness, a form's client area.
            auto near = [&](int got, int design96) {
                return std::abs(got - design96 * scale) <= 1.0;
            };
            const Rect& base = p.parent ? was.design : was.actual;
            using forms::Align;
            if (!p.aligned || !p.parent) {
                EXPECT_TRUE(near(a.width(), base.width())) << name << " at " << dpi;
                EXPECT_TRUE(near(a.height(), base.height())) << name << " at " << dpi;
            } else if (p.align == Align::Top || p.align == Align::Bottom) {
                EXPECT_TRUE(near(a.height(), base.height())) << name << " at " << dpi;
            } else if (p.align == Align::Left || p.align == Align::Right) {
                EXPECT_TRUE(near(a.width(), base.width())) << name << " at " << dpi;
            }
            if (!p.aligned) {
                EXPECT_TRUE(near(a.Left, base.Left)) << name << " at " << dpi;
                EXPECT_TRUE(near(a.Top, base.Top)) << name << " at " << dpi;
            }
        }
        // No two siblings overlap that do not at design size.
        for (const auto& [n1, p1] : at)
            for (const auto& [n2, p2] : at)
                if (n1 < n2 && p1.parent && p1.parent == p2.parent &&
                    !overlap(design.at(n1).actual, design.at(n2).actual)) {
                    EXPECT_FALSE(overlap(p1.actual, p2.actual))
                        << n1 << " / " << n2 << " at " << dpi;
                }
    }
}

TEST_F(ScalingTest, AShownFormMovedToAnotherDpiIsLaidOutAsIfCreatedThere) {
    const Layout at144 = layoutAt(144);
    const Layout at96 = layoutAt(96);
    form1().RxTrayIcon1.userClick();
    ASSERT_TRUE(desktop.IsWindowVisible(form1().handle()));

    backend.moveToDpi(form1(), 144);
    EXPECT_EQ(form1().dpi(), 144);
    Layout moved = currentLayout();
    for (const auto& [name, p] : at144)
        if (name.rfind("Form1", 0) == 0) {
            EXPECT_EQ(moved.at(name).actual, p.actual) << name;
        }
    // The window manager's rectangle is the form's: caption, menu and frame grew too.
    Rect onDesktop;
    desktop.GetWindowRect(form1().handle(), onDesktop);
    EXPECT_EQ(onDesktop.width(), form1().width());
    EXPECT_EQ(onDesktop.height(), form1().height());
    // 451 scaled, borders of 6, caption and menu bar of 29.
    EXPECT_EQ(onDesktop.height(), 677 + 2 * 6 + 29 + 29);

    // And back: pixel for pixel what it was.
    backend.moveToDpi(form1(), 96);
    moved = currentLayout();
    for (const auto& [name, p] : at96)
        if (name.rfind("Form1", 0) == 0) {
            EXPECT_EQ(moved.at(name).actual, p.actual) << name;
        }
    EXPECT_TRUE(desktop.IsWindowVisible(form1().handle()));
}

} // namespace
} // namespace veilon::test

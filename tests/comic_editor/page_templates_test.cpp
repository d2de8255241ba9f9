// The 28 page templates and the template load.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <set>

#include "PageFixture.h"
#include "TestSupport.h"
#include "comic_editor/PageTemplates.h"
#include "platform/Streams.h"

namespace {
// The restrictions every template panel must end up with; the panel's own restrictions are kept
// beside them, so a document that sets crNoRotation yields all three.
const TControlRestrictions templateRestrictions{crNoDelete, crNoSelect};
}

TEST(PageTemplates, SelectorToolsNameTheTemplateFiles) {
    // The tool index is zero-based while the template number is one-based: tool (3, 2) names
    // template "3/3".
    EXPECT_EQ(PageTemplateName(3, 2), "3/3");
    EXPECT_EQ(PageTemplateName(1, 0), "1/1");
    // The file is the folder, then "planches/", the template name, then ".dgr": (7, 3) gives "7/4"
    // and so ".../planches/7/4.dgr".
    EXPECT_EQ(PageTemplateFileName("/opt/pagefolio/", PageTemplateName(7, 3)),
              "/opt/pagefolio/planches/7/4.dgr");
}

// Every template: N panels of the panel class with unique names, on a 3:4
// page with margins, none overlapping, on the white to pale-blue background.
TEST(PageTemplates, EachTemplateIsAPageOfNPanels) {
    // Seven panel counts by four variants make the 28 templates; the variant is passed as m - 1
    // because PageTemplateName counts from zero.
    for (int n = 1; n <= 7; ++n)
        for (int m = 1; m <= 4; ++m) {
            SCOPED_TRACE(std::to_string(n) + "/" + std::to_string(m));
            TPageForm form;
            // Reading and applying are separate steps, so a template that fails to read never
            // reaches the diagram.
            auto doc = ReadPageTemplate(
                PageTemplateFileName(ResourcesFolder(), PageTemplateName(n, m - 1)));
            ApplyPageTemplate(*form.diagram, *doc);
            TDiagram& d = *form.diagram;
            ASSERT_EQ(d.BlockCount(), n);
            // The control count must also equal n, so the page holds no controls besides its
            // panels.
            EXPECT_EQ(d.DControlCount(), n);
            EXPECT_TRUE(d.Background()->Visible());
            EXPECT_TRUE(d.Background()->Gradient()->Visible());
            EXPECT_EQ(d.Background()->Gradient()->StartColor(), clWhite);
            EXPECT_EQ(d.Background()->Gradient()->EndColor(), TColor(16776176));
            std::set<std::string> names;
            for (int i = 0; i < n; ++i) {
                auto* b = dynamic_cast<TDiagramBlock*>(d.GetBlock(i));
                ASSERT_NE(b, nullptr);
                EXPECT_EQ(b->Tag(), 1);
                EXPECT_EQ(b->Restrictions(), templateRestrictions);
                EXPECT_NE(b->Name(), "photo");
                EXPECT_FALSE(b->Name().empty());
                names.insert(b->Name());
                EXPECT_EQ(b->Pen()->Color(), clBlack);
                EXPECT_EQ(b->Pen()->Width(), 1);
                // The page is 600 by 800 with a 12-pixel margin on each side, and each panel is
                // more than 40 pixels each way.
                const TRect r = b->BlockRect();
                EXPECT_GE(r.Left, 12);
                EXPECT_GE(r.Top, 12);
                EXPECT_LE(r.Right, 600 - 12);
                EXPECT_LE(r.Bottom, 800 - 12);
                EXPECT_GT(r.Width(), 40);
                EXPECT_GT(r.Height(), 40);
                // Each panel is compared only with the earlier ones, so each pair is checked once.
                for (int j = 0; j < i; ++j) {
                    TRect o = d.GetBlock(j)->BlockRect();
                    // Two rectangles are apart when one lies wholly left of, right of, above or
                    // below the other; panels that share an edge count as apart.
                    bool apart = r.Right <= o.Left || o.Right <= r.Left || r.Bottom <= o.Top ||
                                 o.Bottom <= r.Top;
                    EXPECT_TRUE(apart) << b->Name() << " overlaps " << d.GetBlock(j)->Name();
                }
            }
            // A duplicate name collapses in the set, so the size equals n only when every name is
            // unique.
            EXPECT_EQ(names.size(), size_t(n));
            // The pages are full: the panels reach out to the margins.
            EXPECT_LE(d.ContentLeft(), 60);
            EXPECT_GE(d.ContentRight(), 540);
            EXPECT_FALSE(d.SnapGrid()->Active());
            EXPECT_FALSE(d.SnapGrid()->Visible());
            EXPECT_EQ(d.HandlesStyle(), hsVisio);
        }
}

// A template that turns the grid on, carries restrictions of its own and
// tags its blocks otherwise still comes out as panels with the grid off.
TEST(PageTemplates, LoadOverridesWhatTheDocumentSets) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("grid.dgr").toStdString();
    {
        // The author form builds a document that sets everything the load must override; it goes
        // out of scope before the load, so only the saved file carries these settings.
        TPageForm author;
        author.diagram->SnapGrid()->SetActive(true);
        author.diagram->SnapGrid()->SetVisible(true);
        author.diagram->SetHandlesStyle(hsClassic);
        TDiagramBlock* b = author.panel(20, 20, 100, 100);
        b->SetTag(5);
        b->SetRestrictions(TControlRestrictions{crNoRotation});
        author.diagram->SaveToFile(file);
    }
    TPageForm form;
    // The load resets the tag to 1, adds the template restrictions to the panel's own, and turns
    // the grid off and the handles back to hsVisio.
    ApplyPageTemplate(*form.diagram, *ReadPageTemplate(file));
    ASSERT_EQ(form.diagram->BlockCount(), 1);
    EXPECT_EQ(form.diagram->GetBlock(0)->Tag(), 1);
    EXPECT_EQ(form.diagram->GetBlock(0)->Restrictions(),
              (TControlRestrictions{crNoRotation, crNoDelete, crNoSelect}));
    EXPECT_FALSE(form.diagram->SnapGrid()->Active());
    EXPECT_FALSE(form.diagram->SnapGrid()->Visible());
    EXPECT_EQ(form.diagram->HandlesStyle(), hsVisio);
}

// Reading comes first: a missing, broken or half-loadable template raises
// with the page untouched.
TEST(PageTemplates, AFaultyTemplateLeavesThePageAsItWas) {
    QTemporaryDir dir;
    // Written in binary so the CRLF line ends stay as given.
    auto write = [&](const char* name, const std::string& text) {
        std::string file = dir.filePath(name).toStdString();
        std::ofstream(file, std::ios::binary) << text;
        return file;
    };
    // The four faults: a file that is absent, text cut inside a property, an unknown block class,
    // and one object name used twice.
    const std::string cases[] = {
        dir.filePath("missing.dgr").toStdString(),
        write("broken.dgr", "object TDiagram\r\n  object vignette1: TDiagramBlock\r\n    Left = "),
        write("unknown.dgr", "object TDiagram\r\n  object x1: TNoSuchBlock\r\n  end\r\nend\r\n"),
        write("twice.dgr", "object TDiagram\r\n  object v1: TDiagramBlock\r\n  end\r\n"
                           "  object v1: TDiagramBlock\r\n  end\r\nend\r\n"),
    };
    for (const std::string& file : cases) {
        SCOPED_TRACE(file);
        TPageForm form;
        // This panel is the witness: if the read had touched the page, its name or the block count
        // would change.
        form.panel(10, 10, 50, 50)->SetName("kept");
        // Whatever went wrong, the message names the template's file.
        const std::string message = MessageOf([&] { ReadPageTemplate(file); });
        EXPECT_NE(message, "(no exception)");
        EXPECT_NE(message.find(file), std::string::npos) << message;
        ASSERT_EQ(form.diagram->BlockCount(), 1);
        EXPECT_EQ(form.diagram->GetBlock(0)->Name(), "kept");
    }
}

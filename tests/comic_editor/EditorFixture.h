#pragma once
// A Pagefolio window over a private install folder, with its message boxes
// and web browser replaced by recorders, and small helpers to put bubbles
// and panels on its page.
#include "comic_editor/Unit1.h"
#include "diagram/Diagram.h"

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        form = std::make_unique<TForm1>(folder.path().toStdString() + "/");
        form->ShowInformation = [this](const QString& text) { told << text; };
        form->OpenUrl = [this](const QString& url) { opened << url; };
        form->AskYesNo = [this](const QString& text) {
            asked << text;
            return answer;
        };
    }
    void TearDown() override { form.reset(); }

    TDiagram& page() { return *form->Diagram1; }

    // A plain block on the page: a bubble (Tag 0 by default) or a panel.
    TDiagramBlock* block(TRect r, int32_t tag = 0) {
        auto* b =
            static_cast<TDiagramBlock*>(page().CreateDControl(TDiagramBlock::StaticClass(), ""));
        b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        b->SetDiagram(&page());
        b->SetTag(tag);
        return b;
    }
    // A panel as a loaded template leaves it.
    TDiagramBlock* panel(TRect r) {
        TDiagramBlock* b = block(r, 1);
        b->SetRestrictions(b->Restrictions() + TControlRestrictions{crNoDelete, crNoSelect});
        return b;
    }

    QTemporaryDir folder;
    std::unique_ptr<TForm1> form;
    QStringList told, opened, asked;
    // What the questions are answered.
    bool answer = true;
};

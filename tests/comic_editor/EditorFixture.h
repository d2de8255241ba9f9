#pragma once
// A Pagefolio window over a private install folder, with its message boxes
// and web browser replaced by recorders, and small helpers to put bubbles
// and panels on its page.
#include "comic_editor/Unit1.h"
#include "diagram/Diagram.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        form = std::make_unique<TForm1>(folder.path().toStdString() + "/");
        hookQuestions();
    }
    void TearDown() override { form.reset(); }

    // What the window tells and asks lands in told, opened and asked.
    void hookQuestions() {
        form->ShowInformation = [this](const QString& text) { told << text; };
        form->OpenUrl = [this](const QString& url) { opened << url; };
        form->AskYesNo = [this](const QString& text) {
            asked << text;
            return answer;
        };
    }
    // The document dialogs answer saveAs and openFrom; empty cancels.
    void hookFileDialogs() {
        form->SaveDialog1 = [this](QString& name) {
            name = saveAs;
            return !saveAs.isEmpty();
        };
        form->OpenDialog1 = [this](QString& name) {
            name = openFrom;
            return !openFrom.isEmpty();
        };
    }

    QWidget* canvas() { return form->Diagram1Window; }
    QPoint clientOf(TPoint pagePoint) {
        TPoint p = page().CanvasToClient(pagePoint);
        return {p.X, p.Y};
    }
    void move(QPoint at, Qt::MouseButtons buttons = Qt::NoButton) {
        QMouseEvent e(QEvent::MouseMove, at, canvas()->mapToGlobal(at), Qt::NoButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(canvas(), &e);
    }
    // Offers mime to the page at client point at as Qt does during a drag:
    // enter, move, then the drop. True when the page accepted the drop.
    bool offer(const QMimeData& mime, QPoint at) {
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas(), &enter);
        QDragMoveEvent over(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas(), &over);
        if (!over.isAccepted()) return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas(), &drop);
        return drop.isAccepted();
    }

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
    QString saveAs, openFrom;
    // What the questions are answered.
    bool answer = true;
};

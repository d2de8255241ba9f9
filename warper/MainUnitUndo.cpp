// The undo history: whole warp maps written as mesh files after every
// release, read back on undo; and the reset of all warping.
#include "warper/MainUnit.h"

#include "platform/widgets/GaugeBar.h"
#include "platform/widgets/ImgView32.h"
#include "platform/widgets/PngSpeedButton.h"

#include "platform/SysUtils.h"

#include <QAction>

QString TMainForm::SnapshotFile(int index) const {
    return WorkFolder + QStringLiteral("mesh%1.msh").arg(index);
}

void TMainForm::init_save() {
    UndoIndex = -1;
    save_temp();
    updateButtons();
}

void TMainForm::save_temp() {
    if (!session_ || !undoAvailable_) return;
    ++UndoIndex;
    if (UndoIndex > kMaxUndoIndex) {
        UndoIndex = kMaxUndoIndex;
        return;
    }
    try {
        session_->Warp().VectorMap().SaveToFile(SnapshotFile(UndoIndex).toStdString());
        snapshotStates_[UndoIndex] = shownState_;
    } catch (const std::exception& e) {
        // Nothing was written: the index must still name the newest file.
        --UndoIndex;
        updateButtons();
        ShowMessage(QStringLiteral("L'étape n'a pas pu être enregistrée pour l'annulation : %1")
                        .arg(QString::fromUtf8(e.what())));
        return;
    }
    updateButtons();
}

void TMainForm::updateButtons() {
    UndoBtn->setEnabled(UndoIndex > 0);
    Annuler1->setEnabled(UndoBtn->isEnabled());
}

void TMainForm::Annuler1Click() {
    if (!session_) return;
    --UndoIndex;
    if (UndoIndex < 0) {
        UndoIndex = 0;
        updateButtons();
        return;
    }
    try {
        session_->LoadMeshSnapshot(SnapshotFile(UndoIndex).toStdString());
    } catch (const std::exception& e) {
        ++UndoIndex;
        updateButtons();
        throw Exception(Format("Impossible d'annuler : l'étape enregistrée n'a pas pu être relue "
                               "(%s).",
                               e.what()));
    }
    // Rendered afresh, so that nothing of the undone state survives where
    // the restored warp reads outside the photograph.
    TBitmap32& view = DstImg->Bitmap();
    session_->RenderView(view, view.BoundsRect());
    DstImg->Repaint();
    updateButtons();
    shownState_ = snapshotStates_[UndoIndex];
}

void TMainForm::mResetMeshClick() {
    if (!session_) return;
    session_->Warp().VectorMap().Clear();
    // The photograph as opened again: a change only when something else was
    // shown since the open or saved since.
    shownState_ = kUnwarped;
    DstImg->Bitmap().Assign(&session_->OriginalImage());
    session_->Warp().SetScale(1, 1);
    resetBtnClick();
    init_save();
}

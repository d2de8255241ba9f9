#pragma once
// GrimaskaPhoto's window: the tool bar, the column of tools and brush
// settings, and the image view the photograph is warped in. The computing
// state lives in a TWarpSession; the window wires controls to it and draws
// what it computes. Implementation by concern: MainUnit.cpp (layout),
// MainUnitFiles.cpp (start-up, open, save, zoom, close), MainUnitStrokes.cpp
// (mouse, timer, gauges, preview), MainUnitUndo.cpp (snapshots and reset).
#include "platform/Controls.h"
#include "warper/BrushAuxiliaries.h"
#include "warper/PictureFiles.h"
#include "warper/WarpTools.h"

#include <QMainWindow>
#include <cstdint>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLockFile;
class QPushButton;
class QRadioButton;
class QTimer;
class QUrl;
class TGaugeBar;
class TImgView32;
class TPaintBox32;
class TPngSpeedButton;
class TPositionedLayer;

inline constexpr const char* kWarperTitle = "GrimaskaPhoto";
// The settings key, section and item of the remembered picture.
inline constexpr const char* kStoreKey = "Grimaska";
inline constexpr const char* kStoreSection = "Main";
inline constexpr const char* kStoreItem = "fileLabel.Caption";
inline constexpr const char* kDefaultPicture = "tolmek.jpg";
inline constexpr const char* kSaveFilter = "BMP (*.bmp)|*.bmp|Jpeg|*.jpg|PNG|*.png";
// Snapshots "mesh0.msh" to "mesh10.msh".
inline constexpr int kMaxUndoIndex = 10;
// From this many pixels on, saving shows the wait cursor: it takes a moment.
inline constexpr int64_t kWaitCursorPixels = 2'000'000;

class TMainForm : public QMainWindow {
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Replaceable for tests, which must never wait for a click.
    std::function<void(const QString& text)> ShowMessage;
    // An error that ended a handler: an error box titled with the program's
    // title, after which the window goes on.
    std::function<void(const QString& text)> ShowError;
    // A question with "Oui" / "Non" ("Non" by default): true for "Oui".
    std::function<bool(const QString& text)> AskYesNo;
    // Runs the file dialogs modally; tests fill one in and accept it.
    std::function<bool(QFileDialog& dialog)> RunFileDialog;
    std::function<bool(QString& fileName)> ExecuteOpenDialog;
    std::function<bool(QString& fileName)> ExecuteSaveDialog;
    std::function<void(const QUrl& url)> OpenUrl;
    // Writes the view's picture; raises on failure.
    std::function<void(const TBitmap32& picture, const QString& fileName, TSaveFormat format)>
        WritePicture;

    // Controls (children of the window, which owns them).
    QAction* mOpenImage;
    QAction* mSaveImage;
    QAction* mExit;
    QAction* Annuler1;
    QAction* mResetMesh;
    TPngSpeedButton* PngSpeedButton2; // open
    TPngSpeedButton* PngSpeedButton1; // save
    TPngSpeedButton* PngSpeedButton5; // reset
    TPngSpeedButton* UndoBtn;
    TPngSpeedButton* PngSpeedButton6; // web site
    QGroupBox* ToolGroup;
    QButtonGroup* ToolButtons;
    QLabel* ParamLabel;
    TGaugeBar* ParamBar;
    QLabel* RateLabel;
    TGaugeBar* RateBar;
    QLabel* LabelZoom;
    QPushButton* resetBtn;
    TGaugeBar* zoomgauge;
    TGaugeBar* SizeBar;
    TGaugeBar* PressureBar;
    TGaugeBar* FeatherBar;
    TGaugeBar* PinchBar;
    TPaintBox32* BrushMeshPreview;
    TImgView32* DstImg;
    QTimer* UpdateTimer;
    // The remembered picture's path ("fileLabel" until one is opened).
    QString fileLabel;

    // Start-up: work folder, the picture, the warp, the first snapshot.
    void FormCreate();
    // Stops the timer, remembers the picture, frees the warp state.
    void FormClose();

    // Handlers, as the controls call them.
    void mOpenImageClick();
    void mSaveImageClick();
    void zoomgaugeChange();
    void resetBtnClick();
    void mExitClick();
    void PngSpeedButton6Click();
    void DstImgMouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void DstImgMouseMove(TShiftState shift, int x, int y);
    void DstImgMouseUp(TMouseButton button, TShiftState shift, int x, int y);
    void DstImgCaptureLost();
    void UpdateTimerTimer();
    void RateBarChange();
    void ToolGroupClick();
    void PressureBarChange();
    void SizeBarChange();
    void GaugeMouseUp();
    void Annuler1Click();
    void mResetMeshClick();

    // The work behind the dialogs.
    void OpenImageFile(const QString& fileName);
    void SaveImageFile(const QString& fileName);

    // Undo history.
    void init_save();
    void save_temp();
    void updateButtons();
    int UndoIndex = 0;
    QString WorkFolder;
    bool UndoAvailable() const { return undoAvailable_; }
    QString SnapshotFile(int index) const;

    void BrushChanged();
    void DrawBrushPreview();
    void ApplyBrush(TPoint p);

    // The picture shown differs from the one last opened or saved: strokes
    // made it, or an undo or a reset went to a state other than that one.
    bool PhotoModified() const { return shownState_ != savedState_; }
    // True when the picture may be replaced or the window closed: unchanged,
    // or the user says "Oui".
    bool mayDiscardPhoto();

    // Null once the window has closed.
    TWarpSession* Session() { return session_.get(); }
    TBrushLayer* BrushCursor() { return brushCursor_.get(); }
    int ToolIndex() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildToolBar();
    QWidget* buildLeftColumn();
    void wireControls();
    void createObjects();
    void setUpWorkFolder();
    void loadStartPicture();
    void showPicture();
    // Runs a handler, showing what it raises instead of letting it escape.
    void guarded(const std::function<void()>& handler);
    TPoint brushOriginAt(int x, int y);

    std::unique_ptr<TWarpSession> session_;
    std::unique_ptr<TBrushLayer> brushCursor_;
    std::unique_ptr<TPositionedLayer> cursorLayer_;
    std::unique_ptr<QLockFile> workLock_;
    bool undoAvailable_ = false;
    bool closed_ = false;
    // Which picture is shown, as a number: kUnwarped for the photograph as
    // opened, a new number for every brush application. Each snapshot keeps
    // the number of what it holds, so an undo brings it back with the warp
    // and "changed" is a comparison with the number last opened or saved.
    static constexpr uint64_t kUnwarped = 0;
    uint64_t shownState_ = kUnwarped, savedState_ = kUnwarped, lastState_ = kUnwarped;
    uint64_t snapshotStates_[kMaxUndoIndex + 1] = {};
};

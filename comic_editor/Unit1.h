// Pagefolio's main window: the ribbon of tool pages, the page canvas
// Diagram1 below it and the zoom bar at the bottom. The window is thin: it
// owns one editor session (the page and the shared editor state) and routes
// the controls' and the canvas's events to handlers named after them.
//
// The handlers are split by concern:
//   Unit1.cpp          start-up, page enabling, wiring of every event
//   Unit1Ribbon.cpp    the ribbon's pages, groups and controls
//   Unit1Canvas.cpp    Diagram1's settings and its selection, click,
//                      double-click, key and drawing handlers
//   Unit1Help.cpp      the web-site and information buttons
//   Unit1Format.cpp    the text-format controls
//   Unit1Templates.cpp the template selectors and the template load
//   Unit1PageEdit.cpp  page-edit mode, adding and deleting panels
//   Unit1Panels.cpp    the info panel, panning and photographs in panels
//   Unit1Bubbles.cpp   the bubble galleries, their drag and the drop
//   Unit1Styling.cpp   borders, shadows, the background and the zoom bar
//   Unit1Files.cpp     New, Open, Save and the image export
// Templates and panels, bubbles and the galleries, page styling and files
// add their own Unit1*.cpp beside these and bind their handlers in wire().
#pragma once

#include "comic_editor/Bubbles.h"
#include "comic_editor/EditorSession.h"
#include "comic_editor/PanelEditing.h"
#include "platform/Controls.h"
#include "platform/Types.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QSlider;
class QFrame;
class TAdvToolBarPager;
class TAdvPage;
class TAdvToolBar;
class TAdvGlowButton;
class TAdvOfficeColorSelector;
class TAdvOfficePenWidthSelector;
class TAdvOfficeToolSelector;
class TAdvOfficeFontSizeSelector;
class TAdvOfficeComboBox;
class TAdvOfficeCheckBox;
class TOwnerDrawComboBox;
class TDiagram;
class TMyDragImageObject;
class QDropEvent;
class TDiagramControl;
class TCustomDiagramBlock;
class TTextCell;
class TCanvas;
class TFont;
class QPainter;
class QRect;
class QDrag;
class QFileDialog;
class TDiagramPaste;
class TDiagramCopy;
class TDiagramCut;
class TDiagramEditText;
enum TBlockShape : uint8_t;

// The program's title, its window caption and its message boxes' title.
inline constexpr const char* kPagefolioTitle = "Pagefolio";
// The product's web site, opened by "Visitez site web", and the web name the
// ribbon shows.
inline constexpr const char* kPagefolioSite = "https://pagefolio.grimaska.org/";
inline constexpr const char* kPagefolioWebName = "pagefolio.grimaska.org";

class TForm1 : public QWidget {
public:
    // installFolder: where templates and clip art are read from (the
    // program's own folder, ending with '/').
    explicit TForm1(const std::string& installFolder = PagefolioInstallFolder(),
                    QWidget* parent = nullptr);
    ~TForm1() override;

    // --- the page
    TEditorSession& Session() { return *session_; }
    TDiagram* Diagram1;
    QWidget* Diagram1Window; // the canvas's window among the form's widgets

    // --- ribbon
    TAdvToolBarPager* AdvToolBarPager1;
    TAdvPage *pageFonts, *pageParlees, *pageLegende, *pagePensees, *pageActions, *pageSOns,
        *pageComics, *pagePropriete, *pageAide;
    // "Polices"
    TAdvToolBar *openToolbar, *exportToolbar, *panelClipBoard, *formatpanel;
    TAdvGlowButton *AdvGlowButton17, *AdvGlowButton16, *AdvGlowButton15, *btnExport;
    TAdvGlowButton *AdvGlowButton1, *AdvGlowButton13, *AdvGlowButton14;
    TOwnerDrawComboBox* FontCombo;
    TAdvOfficeFontSizeSelector* fontsizeCombo;
    TAdvGlowButton *boldButton, *italicButton, *underlineButton;
    TAdvOfficeColorSelector* fontColorSelector;
    TAdvGlowButton *alignTop, *alignMiddle, *alignDown;
    TAdvGlowButton *txtAlignLeftBtn, *txtAlignMiddleBtn, *txtAlignRightBtn;
    TAdvGlowButton *btnDelete, *btneditText;
    // The galleries' groups; their buttons come with the bubbles.
    TAdvToolBar *AdvToolBar11, *AdvToolBar4, *AdvToolBar9, *AdvToolBar8, *AdvToolBar7;
    // "Planche dessin"
    TAdvToolBar *AdvToolBar1, *AdvToolBar12;
    TAdvOfficeToolSelector *AdvOfficeToolSelector11, *AdvOfficeToolSelector1,
        *AdvOfficeToolSelector2, *AdvOfficeToolSelector3, *AdvOfficeToolSelector4,
        *AdvOfficeToolSelector5, *AdvOfficeToolSelector6;
    TAdvGlowButton *AdvGlowButton4, *btnEditPage;
    QWidget* VignettesContainer;
    TAdvGlowButton *btnAjouterVignette, *btnSupprimerVignette;
    // "Propriete page"
    TAdvToolBar *AdvToolBar10, *AdvToolBar6;
    TAdvOfficeColorSelector *backgroundColor1, *backgroundColor2, *borderColor, *shadowColor;
    TAdvGlowButton *AdvGlowButton31, *AdvGlowButton36;
    TAdvOfficePenWidthSelector *borderWidth, *shadowWidth;
    TAdvOfficeCheckBox* shadowCheckbox;
    QWidget* shadowContainer;
    TAdvOfficeComboBox* transparenceCombo;
    // "Aide"
    TAdvToolBar* AdvToolBar13;
    TAdvGlowButton* AdvGlowButton5;

    // --- other children
    // Floats over a panel block (hidden at start).
    QFrame* panelInfo;
    TAdvGlowButton *lockPicture, *butonLoadPicture, *rectShapeBtn, *roundShapeBtn, *OvalShapeBtn,
        *btnMoreOptions;
    QSlider* zoomBackground;
    // The bottom bar with the zoom.
    QFrame* Panel1;
    TAdvGlowButton *zoom50, *zoom100, *zoom200;
    QSlider* zoomGlobal;
    // The drag picture of the galleries (hidden, 55 x 55).
    QLabel* Image1;

    // --- start-up and page availability
    void FormCreate();
    void enablePages();
    void disablePages();

    // --- canvas handlers
    void Diagram1DControlClick(TDiagramControl* control);
    void Diagram1SelectionChanged();
    void Diagram1DControlDblClick(TDiagramControl* control);
    void Diagram1KeyUp(uint16_t& key);
    void Diagram1DrawBlock(TCustomDiagramBlock* block, bool& painted);
    void btnDeleteClick();
    void unselectVignettes();

    // --- help
    void AdvGlowButton4Click();
    void AdvGlowButton5Click();

    // --- text format
    // The font text is written in: the font name of FontCombo itself.
    QString currentTextFont() const;
    void setCurrentTextFont(const QString& name);
    void selectFontByName(const QString& name);
    void FontComboDrawItem(QPainter& p, int index, const QRect& rect, bool selected);

    void updateText();
    // Writes size, colour, current text font and style from the controls.
    void applyTextFormat(TFont& font) const;
    void FontComboChange();

    // --- bubbles
    // The 36 gallery buttons, in the order of kGalleryButtons.
    std::vector<TAdvGlowButton*> galleryButtons;
    // Created by the first gallery drag; lives as long as the window.
    std::unique_ptr<TMyDragImageObject> dragImageObject;
    void AdvGlowButton9StartDrag(TAdvGlowButton* sender);
    // Whether a drag may drop on the page: only a gallery button's.
    bool Diagram1DragOver(const QDropEvent& event) const;
    void Diagram1DragDrop(const QDropEvent& event);
    // Puts the bubble of clip art name at page point (x, y); a clip art that
    // cannot be read raises and adds nothing.
    TDiagramBlock* bulleInserer(const std::string& name, int x, int y, int32_t tag);
    void Diagram1InsertDControl(TDiagramControl* control);
    // Runs the drag a gallery button starts; tests replace it to inspect the
    // drag without entering the platform's modal drag loop.
    std::function<void(QDrag& drag)> ExecDrag;

    // --- page templates
    // A tool of the selector of that many panels was chosen.
    void AdvOfficeToolSelectorSelect(int panels, int toolIndex);
    // Reads the template "N/M" whole, then makes it the page; a missing or
    // broken template raises and changes nothing.
    void loadPageTemplate(const std::string& name);

    // --- page edit mode
    void btnEditPageClick();
    void Diagram1SelectionChanged2();
    void btnAjouterVignetteClick();
    void btnSupprimerVignetteClick();
    // Ends page-edit mode when it is on, as the button would: every load and
    // save of the page runs with the page as the user made it.
    void leavePageEditMode();

    // --- panels
    void Diagram1MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void Diagram1MouseMove(TShiftState shift, int x, int y);
    void Diagram1MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    void AdvToolBarPager1MouseMove();
    void butonLoadPictureClick();
    void zoomBackgroundChange();
    void lockPictureClick();
    void rectShapeBtnClick();
    void roundShapeBtnClick();
    void OvalShapeBtnClick();
    void btnMoreOptionsClick();

    // --- page styling and zoom
    void setPage();
    void shadowCheckboxClick();
    void updateShadow();
    void backgroundColor1SelectColor();
    void AdvGlowButton31Click();
    void AdvGlowButton36Click();
    void zoomGlobalChange();
    void zoom50Click();
    void zoom100Click();
    void zoom200Click();
    // After a load the page's own zoom is the bar's, so the two agree.
    void syncZoomBar();

    // --- files
    void AdvGlowButton15Click(); // Save
    void AdvGlowButton16Click(); // Open
    void AdvGlowButton17Click(); // New
    void btnExportClick();
    // Writes the page as a JPEG file at the encoder's default quality.
    bool bmpToJpeg(const std::string& target);
    // The page was edited since it was last saved, opened or loaded as a
    // template: the canvas reported a change (the zoom and scrolling report
    // none), the editor made one, or text is typed in the open editor.
    // Asking changes nothing on the page.
    bool pageChanged() const;
    // True when the page may be replaced: unchanged, or the user says "Oui";
    // then page-edit mode is left and the text editor closed.
    bool mayDiscardPage();
    // The page as it is now becomes the one last saved or opened.
    void markPageSaved();
    // Reports an edit the editor made itself, and repaints.
    void pageEdited();
    // Brings control to the front; the page saves its blocks in that order,
    // so a move is an edit.
    void bringToFront(TDiagramControl* control);
    // Opens the in-place editor on a bubble's text, noting the text it
    // opens on.
    void editBubbleText(TDiagramBlock* block);

    // --- the canvas actions of the clipboard buttons and "Editer texte",
    // each working on Diagram1; their update steps decide the buttons'
    // enabled state after each batch of events.
    std::unique_ptr<TDiagramPaste> DiagramPaste1;
    std::unique_ptr<TDiagramCopy> DiagramCopy1;
    std::unique_ptr<TDiagramCut> DiagramCut1;
    std::unique_ptr<TDiagramEditText> DiagramEditText1;
    void bindCanvasActions();

    // Seams for tests: the information box and opening a web address.
    std::function<void(const QString& text)> ShowInformation;
    std::function<void(const QString& url)> OpenUrl;
    // The photograph dialog of "Image...": true with a file chosen.
    std::function<bool(QString& fileName)> OpenPictureDialog1;
    // The document dialogs: true with a file chosen, named as it is written.
    std::function<bool(QString& fileName)> SaveDialog1, OpenDialog1;
    // The export dialog: the file name with its filter's extension, and the
    // filter chosen (1 JPEG, 2 BMP, 3 WMF).
    std::function<bool(QString& fileName, int& filterIndex)> SavePictureDialog1;
    // A question with "&Oui" / "&Non": true for "Oui".
    std::function<bool(const QString& text)> AskYesNo;
    // Runs the file dialogs modally: true when accepted.
    std::function<bool(QFileDialog& dialog)> RunFileDialog;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildRibbon();
    void buildPolices();
    void buildGalleries();
    void buildPlancheDessin();
    void buildProprietePage();
    void buildAide();
    void buildPanelInfo();
    void buildBottomBar();
    void setUpDiagram1();
    void wire();
    void wireCanvas();
    void switchToPage(TAdvPage* page);
    void wireTemplates();
    void wirePanels();
    void wireBubbles();
    void wireFormat();
    void wireStyling();
    void wireFiles();
    // Closes the in-place text editor, keeping what was typed.
    void closeInplaceEditor();
    // The editor is closing on the text editBubbleText opened it on.
    bool closingEditorOnOpenedText() const;
    void enterPageEditMode();
    void restorePageFromEditMode();
    void bringBubblesAbovePanels();
    void panelBlockLeaving(TDiagramControl* control);
    void hidePanelInfo();
    void hideStrayPanelInfo();
    // Whether the info panel stands on the bottom-left corner of r.
    bool panelInfoSitsOn(const TRect& r) const;
    TPoint pagePoint(int x, int y) const;
    void showLockedPanelInfo(TDiagramBlock& panel, const TRect& r);
    void placePanelInfo(TDiagramBlock& panel, bool unlocked);
    void setPanelControlsVisible(bool visible);
    void panPicture(TDiagramBlock& panel, int x, int y);
    void setPanelShape(TBlockShape shape);

    std::unique_ptr<TEditorSession> session_;
    TPanelEditing panels_;
    // Set by the canvas's change notification, cleared by a save or a load.
    bool pageModified_ = false;
    // The cell the editor was opened on and its text then, while it is open.
    const TTextCell* editedCell_ = nullptr;
    std::string editedCellText_;
};

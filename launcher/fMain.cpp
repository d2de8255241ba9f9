#include "launcher/fMain.h"

#include "launcher/ProgramStart.h"
#include "platform/Colors.h"
#include "platform/widgets/AdvGlowButton.h"
#include "platform/widgets/Dialogs.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

namespace {
constexpr QSize kClientSize(559, 441);

QColor toQColor(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// The appearance both buttons share when pressed, hot or disabled.
void setSharedFaces(TAdvGlowButton& button) {
    button.Down = button.Checked = {0xF5D8CA, 0xF9BDA0, 0xF5B49C, 0xFFDFDC, button.Down.Border};
    button.Disabled = {0xF2F2F2, 0xF2F2F2, 0xB6B6B6, 0xF2F2F2, button.Disabled.Border};
    button.Hot = {0xF5F0E1, 0xF9D2B2, 0xF5C8AD, 0xFFF8F4, button.Hot.Border};
}

TAdvGlowButton* makeButton(QWidget* parent, QRect geometry, const QString& caption,
                           const QString& picture) {
    auto* button = new TAdvGlowButton(parent);
    button->setGeometry(geometry);
    button->setText(caption);
    button->setPicture(QImage(picture));
    setSharedFaces(*button);
    return button;
}
} // namespace

TForm1::TForm1(const QString& programFolder, QWidget* parent)
    // A tool window's frame: small caption, a close button, no minimise or
    // maximise.
    : QWidget(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      programFolder_(programFolder) {
    // Qt leaves a tool window out of the application's quit-on-last-close;
    // but this window is the whole program: once it closes (after starting
    // a program, or by its close button) the launcher must end.
    setAttribute(Qt::WA_QuitOnClose, true);
    setWindowTitle(QString::fromUtf8(kLauncherTitle));
    setWindowIcon(QIcon(QStringLiteral(":/launcher/grimaska.png")));
    setFixedSize(kClientSize);

    Image1 = new QLabel(this);
    Image1->setGeometry(152, 8, 257, 41);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setPixmap(QPixmap(QStringLiteral(":/launcher/title.png")));

    AdvGlowButton1 =
        makeButton(this, QRect(8, 64, 545, 169),
                   QStringLiteral("je veux créer une caricature à partir d'une photo."),
                   QStringLiteral(":/launcher/caricature.png"));
    AdvGlowButton2 =
        makeButton(this, QRect(8, 248, 545, 185),
                   QStringLiteral("Je veux créer une bande dessinée à partir des photos..."),
                   QStringLiteral(":/launcher/comic.png"));
    setTabOrder(AdvGlowButton1, AdvGlowButton2);
    QObject::connect(AdvGlowButton1, &QAbstractButton::clicked, this,
                     [this] { AdvGlowButton1Click(); });
    QObject::connect(AdvGlowButton2, &QAbstractButton::clicked, this,
                     [this] { AdvGlowButton2Click(); });

    ShowError = [this](const QString& message) { ShowErrorMessage(this, message); };
    applySkin();
    centreOnScreen();
}

void TForm1::AdvGlowButton1Click() {
    startAndClose(QString::fromUtf8(kCaricatureProgram));
}

void TForm1::AdvGlowButton2Click() {
    startAndClose(QString::fromUtf8(kComicProgram));
}

void TForm1::startAndClose(const QString& program) {
    try {
        StartSiblingProgram(programFolder_, program);
    } catch (const EProgramStart& e) {
        // The launcher stays open so that the user can pick the other program.
        ShowError(QString::fromStdString(e.Message));
        return;
    }
    close();
}

void TForm1::applySkin() {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, toQColor(clBtnFace));
    pal.setColor(QPalette::ButtonText, QColor(0x1E, 0x35, 0x5A));
    setPalette(pal);
    setAutoFillBackground(false);

    QFont caption(QStringLiteral("DejaVu Sans"));
    caption.setPointSize(13);
    caption.setBold(true);
    for (TAdvGlowButton* button : {AdvGlowButton1, AdvGlowButton2})
        button->setFont(caption);
}

void TForm1::paintEvent(QPaintEvent*) {
    // The skin's window face: a soft light band under the title fading into
    // the button face colour.
    QPainter p(this);
    const QColor face = palette().color(QPalette::Window);
    QLinearGradient band(0, 0, 0, height());
    band.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
    band.setColorAt(0.16, face.lighter(104));
    band.setColorAt(1, face);
    p.fillRect(rect(), band);
    p.setPen(face.darker(112));
    p.drawLine(8, 56, width() - 9, 56);
}

void TForm1::centreOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = geometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

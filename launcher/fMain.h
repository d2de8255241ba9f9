// The launcher window: a title picture and two large buttons, each starting
// one program of the suite and then closing the launcher.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class TAdvGlowButton;

class TForm1 : public QWidget {
public:
    // The programs are looked for in programFolder: the launcher's own
    // folder, except in tests.
    explicit TForm1(const QString& programFolder, QWidget* parent = nullptr);

    // Children of the window, which owns them.
    QLabel* Image1;
    TAdvGlowButton* AdvGlowButton1;
    TAdvGlowButton* AdvGlowButton2;

    void AdvGlowButton1Click();
    void AdvGlowButton2Click();

    // Tells the user why a program did not start. Shows an error box by
    // default; tests replace it so that nothing waits for a click.
    std::function<void(const QString& message)> ShowError;

    const QString& programFolder() const { return programFolder_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void startAndClose(const QString& program);
    void applySkin();
    void centreOnScreen();

    QString programFolder_;
};

// The window title and the title of the launcher's message boxes.
inline constexpr const char* kLauncherTitle = "Grimaska";
// Names of the programs the buttons start, as they stand in the folder.
inline constexpr const char* kCaricatureProgram = "GrimaskaPhoto";
inline constexpr const char* kComicProgram = "Pagefolio";

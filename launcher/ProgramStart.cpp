/*
 * Finds and starts a sibling program of the suite. The bare name is refused if it is empty, is a
 * dot entry or contains a slash. It is then resolved in the given folder and must exist, be a
 * regular file and be executable before it is started detached. Every refusal goes through fail,
 * which throws EProgramStart with a French message naming the program and, where known, its native
 * path.
 */
#include "launcher/ProgramStart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {
[[noreturn]] void fail(const QString& name, const QString& why) {
    throw EProgramStart(
        QStringLiteral("Impossible de lancer %1 : %2").arg(name, why).toStdString());
}
} // namespace

QString LauncherFolder() {
    return QCoreApplication::applicationDirPath();
}

void StartSiblingProgram(const QString& folder, const QString& name) {
    // A name with a separator would reach outside the folder.
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..")
        fail(name, QStringLiteral("ce nom de programme n'est pas valable."));
    const QFileInfo file(QDir(folder).absoluteFilePath(name));
    const QString where = QDir::toNativeSeparators(file.absoluteFilePath());
    if (!file.exists()) fail(name, QStringLiteral("le programme est introuvable (%1).").arg(where));
    if (!file.isFile()) fail(name, QStringLiteral("%1 n'est pas un programme.").arg(where));
    if (!file.isExecutable())
        fail(name, QStringLiteral("le fichier %1 n'est pas exécutable.").arg(where));
    // An empty working folder keeps ours; no arguments are passed.
    if (!QProcess::startDetached(file.absoluteFilePath(), {}, QString()))
        fail(name, QStringLiteral("le système a refusé de le démarrer (%1).").arg(where));
}

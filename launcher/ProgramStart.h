// Starting another program of the suite by its bare name. The suite's
// programs stand in one folder, so the name is only ever looked for there:
// never on PATH, where a file of the same name could be anything.
#pragma once

#include "platform/SysUtils.h"

#include <QString>

class EProgramStart : public Exception {
public:
    using Exception::Exception;
};

// The folder of the running executable (links resolved), where the other
// programs of the suite stand.
QString LauncherFolder();

// Starts <folder>/<name> detached, with no arguments, in the current working
// folder. Throws EProgramStart, with a French message naming the program,
// when there is no such program file, it is not executable or the system
// refuses to start it.
void StartSiblingProgram(const QString& folder, const QString& name);

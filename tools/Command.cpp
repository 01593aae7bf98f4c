/*
 * Holds the program's commands by name; constructors fill the map.
 */
#include "Command.h"

namespace {
std::map<QString, Command*>& Registry()
{
    // Built on first use, so commands can register whatever order their files are initialised in.
    static std::map<QString, Command*> commands;
    return commands;
}
} // namespace

Command::Command(const char* name, const char* usage, Runner run)
    : name(QString::fromUtf8(name))
    , usage(QString::fromUtf8(usage))
    , run(std::move(run))
{
    Registry()[this->name] = this;
}

const std::map<QString, Command*>& Command::All()
{
    return Registry();
}

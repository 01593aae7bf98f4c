// A subcommand of the `quillon` program. Each command lives in its own source file and
// registers itself with a file-scope Command object:
//
//   static Command pack("pack", "pack INPUT OUTPUT   turn an H.264/AAC file into a lesson file",
//                       &RunPack);
//
// The runner gets the arguments after the command name and returns the process exit code.
#pragma once

#include <QStringList>
#include <functional>
#include <map>

class Command
{
public:
    using Runner = std::function<int(const QStringList& args)>;

    Command(const char* name, const char* usage, Runner run);

    static const std::map<QString, Command*>& All();

    QString name;
    QString usage;
    Runner run;
};

// quillon: the command-line companion of QuillonPlayer (pack, probe, play, serve, course).
#include "Command.h"

#include <QCoreApplication>
#include <QTextStream>

// The caller picks the stream: requested help goes to standard output, the list after an unknown
// command to standard error.
static void Usage(QTextStream& out)
{
    out << "usage: quillon COMMAND [ARGS...]\n\ncommands:\n";
    for (const auto& [name, command] : Command::All())
        out << "  " << command->usage << "\n";
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillon"));
    QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        QTextStream out(stdout);
        Usage(out);
        // Running without arguments prints the same help but counts as a usage error, so scripts
        // see 2 instead of 0.
        return args.isEmpty() ? 2 : 0;
    }
    const auto& all = Command::All();
    auto it = all.find(args[0]);
    if (it == all.end()) {
        err << "quillon: unknown command '" << args[0] << "'\n";
        Usage(err);
        return 2;
    }
    // The command gets only the arguments after its name, and its result becomes the exit code.
    return it->second->run(args.mid(1));
}

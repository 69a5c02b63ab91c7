// A second copy of the program's settings store, in a process of its own, for the tests of two copies writing one
// settings file. It opens the store on the file named first, then works through its other arguments in order:
//   wait            prints "waiting" and reads one line from standard input before going on
//   set:KEY=VALUE   stores the text VALUE under KEY
//   remove:KEY      removes KEY
//   many:PREFIX:N   stores the integers 0..N-1 under PREFIX0..PREFIX(N-1), one write each
//   entry:KEY=TEXT  puts TEXT in front of the list under KEY (at most 10 entries kept) and writes it, as a
//                   delivery adds to the clipboard history
//   keep:KEY=TEXT   adds TEXT to the text under KEY, as the scratch pad keeps its text at the end
//   take:KEY        takes the value under KEY out of the file and prints "taken:" and its text ("none" when none)
// It prints "done" at the end; a malformed argument ends it with status 2.
#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>
#include <iostream>
#include <string>

#include "core/UserDefaults.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty()) {
        return 2;
    }
    UserDefaults store(arguments.first());
    QTextStream out(stdout);
    for (const QString& argument : arguments.mid(1)) {
        if (argument == QLatin1String("wait")) {
            out << "waiting\n";
            out.flush();
            std::string line;
            std::getline(std::cin, line);
        } else if (argument.startsWith(QLatin1String("set:")) && argument.contains(QLatin1Char('='))) {
            const QString pair = argument.mid(4);
            const qsizetype equals = pair.indexOf(QLatin1Char('='));
            store.set(pair.left(equals), pair.mid(equals + 1));
        } else if (argument.startsWith(QLatin1String("entry:")) && argument.contains(QLatin1Char('='))) {
            const QString pair = argument.mid(6);
            const qsizetype equals = pair.indexOf(QLatin1Char('='));
            store.prependDeferred(pair.left(equals), {pair.mid(equals + 1)}, 10);
            store.flushDeferred();
        } else if (argument.startsWith(QLatin1String("keep:")) && argument.contains(QLatin1Char('='))) {
            const QString pair = argument.mid(5);
            const qsizetype equals = pair.indexOf(QLatin1Char('='));
            store.appendText(pair.left(equals), pair.mid(equals + 1), QStringLiteral("\n"));
        } else if (argument.startsWith(QLatin1String("take:"))) {
            const std::optional<QVariant> taken = store.take(argument.mid(5));
            out << "taken:" << (taken ? taken->toString() : QStringLiteral("none")) << "\n";
            out.flush();
        } else if (argument.startsWith(QLatin1String("remove:"))) {
            store.remove(argument.mid(7));
        } else if (argument.startsWith(QLatin1String("many:"))) {
            const QStringList parts = argument.split(QLatin1Char(':'));
            bool ok = false;
            const int count = parts.value(2).toInt(&ok);
            if (parts.size() != 3 || !ok) {
                return 2;
            }
            for (int i = 0; i < count; ++i) {
                store.set(parts.at(1) + QString::number(i), i);
            }
        } else {
            return 2;
        }
    }
    out << "done\n";
    out.flush();
    return 0;
}

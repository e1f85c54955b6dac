// Arbitrary command lines of the converter: the gate that lets only the
// main program start it, and the library path taken from the rest.
//
// A command line passes exactly when it begins with the gate text; the
// path is everything after it, whole; a refused one gets the gate message.
#include <QApplication>

#include "fuzz_support.h"
#include "platform/dialogs.h"
#include "tools/converter/converter_window.h"
#include "tools/converter/lf3_converter.h"

using namespace fuzzsupport;
using converter::LF3Converter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_converter_command_line";
    static char* argv[] = {name, nullptr};
    static QApplication* app = (::setenv("QT_QPA_PLATFORM", "offscreen", 1), new QApplication(argc, argv));
    (void)app;

    const QString line = QString::fromUtf8(bytesOf(data, size));
    const bool passes = LF3Converter::PassesGate(line);
    check(passes == line.startsWith(QStringLiteral("Covert DE5")));
    const QString path = LF3Converter::LibraryPathFrom(line);
    check(path == line.mid(10));

    platform::FakeDialogs dialogs;
    converter::Form1 window(line);
    check(window.Form_Load() == passes);
    check(passes ? dialogs.requests.isEmpty()
                 : dialogs.requests.size() == 1 && dialogs.requests[0].text == converter::messages::GateText);
    return 0;
}

#pragma once
// The item headings a new data field starts with, per template number
// (1 provider, 2 mail account, 3 web page, 4 encryption, 5 shareware,
// 6 general, -1 a password item alone; any other number: empty).
#include <QString>

namespace titleedit {

QString TemplateText(int value);

// One item: its heading line (the tag pair of the kind, or the free-item
// pair for kind 0) and an empty value line and separator line.
QString TemplateItem(const QString& label, int kind);

}  // namespace titleedit

#pragma once

#include <QString>

namespace lumacard {

// Windows: the read-only attribute. Elsewhere: the owner write permission is
// missing, whoever runs the program (root included). A missing file is not
// read-only.
bool isReadOnly(const QString& path);

// Windows: attributes set to normal. Elsewhere: owner write permission added.
bool clearReadOnly(const QString& path);

} // namespace lumacard

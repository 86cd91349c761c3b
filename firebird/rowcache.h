#pragma once
// What a query keeps of its rows: one value per field, current and as read.
#include <QByteArray>
#include <vector>

namespace fb {

struct Value {
    QByteArray bytes;  // text as stored, integers as decimal digits
    bool null = true;
};

struct Row {
    std::vector<Value> current;
    std::vector<Value> asRead;
    bool changed = false;  // a cached update waits to be applied
};

}  // namespace fb

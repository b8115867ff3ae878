#pragma once
// A screen reader listening, as far as the program can tell: while one of these lives, the
// toolkit's accessibility is active on any platform (the offscreen one has no bridge that would
// turn it on), so the program's notices are made and reach the handler given.
#include <QAccessible>

class ScreenReaderListening {
public:
    explicit ScreenReaderListening(QAccessible::UpdateHandler handler);
    ~ScreenReaderListening();
    ScreenReaderListening(const ScreenReaderListening &) = delete;
    ScreenReaderListening &operator=(const ScreenReaderListening &) = delete;

private:
    QAccessible::UpdateHandler previous_;
};

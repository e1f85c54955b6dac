#pragma once
// vb::Error: a run-time error handed from an operation to its caller's
// error handler, numbered as the original runtime numbers them.
#include <QString>
#include <stdexcept>

namespace platform::vb {

enum ErrorNumber : int {
    ErrInvalidCall = 5,
    ErrOverflow = 6,
    ErrSubscriptOutOfRange = 9,
    ErrTypeMismatch = 13,
    ErrFileNotFound = 53,
    ErrDeviceUnavailable = 68,
    ErrPermissionDenied = 70,
    ErrPathFileAccess = 75,
    ErrPathNotFound = 76,
};

class Error : public std::runtime_error {
public:
    Error(int number, const QString& description)
        : std::runtime_error(description.toStdString()), number_(number),
          description_(description) {}
    int number() const { return number_; }
    QString description() const { return description_; }

private:
    int number_;
    QString description_;
};

// Runs step and drops a failure in it, as "On Error Resume Next" does for
// one statement: the caller goes on with its next step.
template <class Step>
void resumeNext(Step step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

}  // namespace platform::vb

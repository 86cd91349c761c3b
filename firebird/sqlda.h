#pragma once
// One extended SQL descriptor area with its data areas and indicators, all
// zeroed and owned here.
#include <ibase.h>

#include <QByteArray>
#include <memory>
#include <vector>

namespace fb {

class Sqlda {
public:
    explicit Sqlda(int capacity);
    Sqlda(Sqlda&&) = default;
    Sqlda& operator=(Sqlda&&) = default;

    XSQLDA* get() { return da_.get(); }
    int count() const { return da_->sqld; }
    bool needsMore() const { return da_->sqld > da_->sqln; }
    XSQLVAR& var(int index) { return da_->sqlvar[index]; }
    const XSQLVAR& var(int index) const { return da_->sqlvar[index]; }

    // Gives every described variable a zeroed data area of its described
    // size and an indicator, for fetching into.
    void allocateBuffers();
    // Makes a variable hold the given type and bytes (or NULL), with a data
    // area of its own.
    void setValue(int index, short sqltype, short subtype, const QByteArray& data, short length, bool null);

private:
    struct Free {
        void operator()(XSQLDA* da) const;
    };
    std::unique_ptr<XSQLDA, Free> da_;
    std::vector<std::vector<char>> data_;
    std::unique_ptr<ISC_SHORT[]> indicators_;
};

}  // namespace fb

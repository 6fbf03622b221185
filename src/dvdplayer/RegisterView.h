#pragma once
// The register view's logic without its window: the 24 SPRM and 16 GPRM rows with their names
// and decoded values, and the log lines that say what changed since the last read.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dvdplayer/DvdRegisters.h"

namespace fw::dvd {

class TDvdDebugger;

// How the view marks a row beside its value: untouched (grey) while the register keeps the value
// it had at the first read and no command wrote it; last written (a colour of its own) for the
// register the latest command wrote (the debugger knows), or, when no command has written one,
// the rows that changed at the latest read that changed any.
enum TRegisterMark : int { RegisterUntouched, RegisterTouched, RegisterLastWritten };

class TRegisterView {
public:
    TRegisterView();

    // Values to 0, nothing shown, the next read the first (its lines say "initialised to").
    void Reset();
    // Stores the registers read and shows them: returns the log lines of the rows that changed,
    // in row order (SPRMs 0 to 20, then GPRMs).
    std::vector<std::string> Read(const std::array<uint16_t, SprmCount>& sprm,
                                  const std::array<uint16_t, GprmCount>& gprm);
    std::vector<std::string> Read(const TDvdRegisters& regs) { return Read(regs.Sprm, regs.Gprm); }

    // The value cells as shown (empty until a value is shown; SPRM 11 keeps "Not Applicable").
    const std::string& SprmCell(int i) const { return SprmCells[i]; }
    const std::string& GprmCell(int i) const { return GprmCells[i]; }
    uint16_t SprmValue(int i) const { return SprmValues[i]; }
    uint16_t GprmValue(int i) const { return GprmValues[i]; }

    // Takes the debugger's register statistics into the marks; after each Read.
    void NoteWrites(const TDvdDebugger& debugger);
    TRegisterMark SprmMark(int i) const { return Mark(GprmCount + i); }
    TRegisterMark GprmMark(int i) const { return Mark(i); }

    static const char* SprmName(int i);
    static std::string GprmName(int i);
    // The decoded value of SPRM i holding v; sprm12 picks the rating system of SPRM 13.
    static std::string SprmText(int i, uint16_t v, uint16_t sprm12);
    static std::string GprmText(uint16_t v);
    static std::string LanguageCodeText(uint16_t v);
    static std::string RatingText(uint16_t level, uint16_t sprm12);

private:
    std::array<uint16_t, SprmCount> SprmValues{}, SprmShown{};
    std::array<uint16_t, GprmCount> GprmValues{}, GprmShown{};
    std::array<std::string, SprmCount> SprmCells;
    std::array<std::string, GprmCount> GprmCells;
    bool FirstRead = true;
    // By RegisterName numbering (GPRMs, then SPRMs).
    TRegisterMark Mark(int reg) const;
    std::array<bool, GprmCount + SprmCount> Touched{}, ChangedLast{}, WrittenLast{}, CommandWritten{};
    bool AnyWritten = false;
};

// The user operations view's logic: 25 rows, one per bit of the prohibited user operations.
enum TUopRowState : int { UopRowProhibited = 0, UopRowNeutral = 1, UopRowAllowed = 2 };

class TUserOpsView {
public:
    static constexpr int RowCount = 25;
    TUserOpsView() { Reset(false); }

    // Every row allowed while a volume plays, neutral while none does.
    void Reset(bool playing);
    // A valid-UOP change: rows of the bits set become prohibited, the others allowed. Returns the
    // log lines.
    std::vector<std::string> Show(uint32_t flags);

    TUopRowState Row(int k) const { return Rows[k]; }
    static const char* RowName(int k);

private:
    std::array<TUopRowState, RowCount> Rows{};
};

} // namespace fw::dvd

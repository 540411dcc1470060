#pragma once
// The join of the source list into the destination, driven through what the main window shows:
// its source rows, its destination, its progress bar (which is also the stop signal) and its
// message pump.

#include <QString>

// What a merge reads and drives in the window. Rows and the destination are read anew at every
// step, since the pump may run any command of the window in the middle of a merge.
class IMergeHost
{
public:
    virtual ~IMergeHost() = default;

    virtual int RowCount() = 0;              // rows of the source list, header row included
    virtual QString SourcePath(int row) = 0; // path cell of a row; row 1 empty = no sources
    virtual QString Destination() = 0;       // empty when none was chosen
    virtual int Position() = 0;              // progress bar value; 0 asks a merge to stop
    virtual void SetPosition(int value) = 0;
    virtual void SetMax(int value) = 0;
    virtual void RefreshBar() = 0;
    virtual void ProcessMessages() = 0;
    virtual void ShowError(const QString &text) = 0; // modal error box with one OK button
    virtual QString NoSourcesMessage() = 0;
    virtual QString NoDestinationMessage() = 0;
    virtual void AddSources() = 0;        // the Add command
    virtual void ChooseDestination() = 0; // the Browse command
};

enum class MergeOutcome {
    Written,        // the destination holds the join
    MissingSources, // no source in the list; Add was run
    MissingDestination,
    OpenFailed,  // a source could not be opened or read
    WriteFailed, // the destination could not be written
    Stopped,     // stopped or cleared before the last row
    Exception,
};

// Joins the sources into the destination. Nothing is held whole in memory: each source streams
// into a staged file beside the destination, which replaces it only after every row was read.
// Any failure leaves the destination as it was. Messages are pumped every ninth of the total.
MergeOutcome MergeFiles(IMergeHost &host);

#pragma once

#include "mapping/photonamereading.h"
#include "mapping/settingscheck.h"

#include <QString>

// The text of the dialog that shows what the check on OK found.
namespace lumacard::mapping {

struct CheckFindings
{
    NumberFindings numbers;
    CheckOutcome database; // as it is when no database is named
    // That the capture program cannot read the database file (captureFileFinding); empty
    // when it can.
    QString unreadableFile;
    // That the capture program reads the text file garbled (captureEncodingFinding); empty
    // when it reads it as it is.
    QString misreadEncoding;
};

// Counts and up to kMaxExamples rows of each kind, each row named by its row number and by
// whom it is about; a reading that failed is said first, instead of letting the rows read pass
// for the whole table.
QString findingsText(const CheckFindings& findings);

// The dialog is due when there is a finding or the rows could not be read.
bool findingsDialogWanted(const CheckFindings& findings);

} // namespace lumacard::mapping

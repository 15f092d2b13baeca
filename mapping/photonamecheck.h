#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The check of the chosen fields against the rows of the table: photo names that would
// collide or cannot be file names, empty values, numbers a spreadsheet has rounded. Fed row
// by row; memory grows with the number of distinct photo names only.
namespace lumacard::mapping {

// The field choices the check looks at: field names, empty for a box that is not set.
struct PhotoNameFields
{
    QString namePart1;        // first part of the photo file name
    QString namePart2;        // second part, after "_"
    QString folder;           // the sub-folder
    QStringList searchFields; // in the order of their keys
};

// Where a chosen field stands in a table's field list: the exact name, else one that differs
// only in letter case, as the drivers find fields; -1 when the table has no such field.
qsizetype fieldPosition(const QString& field, const QStringList& fieldList);

// Whether a value reads as a number that a spreadsheet rounded before it was saved:
// exponent notation, as "1.10101E+17" (rounded to the digits the cell showed) and
// "1.10101200001011E+17" (a number of more than 15 digits, rounded to the 15 that a
// spreadsheet keeps).
bool looksRounded(QStringView value);

// Why Windows refuses a name; the first that applies, in this order.
enum class NameProblem {
    None,
    ControlCharacter,   // U+0000 to U+001F
    ForbiddenCharacter, // \ / : * ? " < > |
    ReservedName,       // CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, with or without extension
    TrailingDotOrBlank, // folders only: Windows drops them, or refuses the name
    TooLong,
};

// The photo file is "<name>.jpg" in "<capture folder>\<folder>\". The capture folder is not
// known here, so only names that are too long in every capture folder count: a component
// over 255 UTF-16 units (NTFS), a folder over 244 (with the shortest capture folder "D:\"
// its path passes the 247 characters CreateDirectory allows without long path support),
// and a folder and file name over 256 together ("D:\" + 256 reaches MAX_PATH's 259).
inline constexpr qsizetype kMaxComponent = 255;
inline constexpr qsizetype kMaxFolder = 244;
inline constexpr qsizetype kMaxFolderAndFile = 256;
inline constexpr QLatin1StringView kPhotoSuffix(".jpg");
inline constexpr qsizetype kMaxExamples = 5;

// What Windows would say to name as a file name ("<name>.jpg", so a trailing dot or blank
// is no fault) or as a folder name.
NameProblem photoNameProblem(const QString& name);
NameProblem folderNameProblem(const QString& folder);

// Two names name the same file when they are equal after this: NTFS compares names by
// upper-casing each UTF-16 unit on its own (its upcase table), so letter case does not
// count, while full-width and half-width letters stay different. Folders lose their
// trailing dots and blanks first, as Windows drops them.
QString windowsNameKey(const QString& name);
QString windowsFolderKey(const QString& folder);

struct Example
{
    qint64 row = 0;
    QString value = {};    // the photo name (without ".jpg"), folder, search or rounded value
    QString folder = {};   // collisions: the folder value of the row
    QString field = {};    // rounded numbers: the field that holds the value
    qint64 earlierRow = 0; // collisions: the row whose photo this row's photo would replace
    NameProblem problem = NameProblem::None; // bad names
    QChar character = {};                    // bad names: the forbidden character
    bool isFolder = false;                   // bad names: the folder value, not the photo name
    // Whom the row is about: its value of the first search field and its photo name.
    QString searchValue = {};
    QString photoName = {};
};

struct Finding
{
    qint64 count = 0;
    QList<Example> examples; // the first kMaxExamples

    void add(const Example& example);
};

struct SearchFinding
{
    QString field;
    Finding empty;
};

struct PhotoNameFindings
{
    qint64 rowsRead = 0;
    // How the examples name the person of a row: the first search field that is set ("" for
    // none), and whether the photos are named by fields.
    QString searchField;
    bool photosNamed = false;
    Finding roundedNumbers;           // values of the search and photo name fields
    Finding collisions;               // rows whose photo would replace the photo of an earlier row
    Finding emptyNames;               // rows in which a part of the photo name is empty
    Finding emptyFolders;             // rows with an empty folder value
    Finding badNames;                 // photo names and folder values that Windows refuses
    QList<SearchFinding> emptySearch; // per distinct search field that is set, in box order

    bool any() const;
};

class PhotoNameCheck
{
public:
    explicit PhotoNameCheck(const PhotoNameFields& fields);

    // The fields to read, each once, in the order addRow expects their values.
    const QStringList& columns() const { return m_columns; }

    // Where columns() stand in a table's field list (fieldPosition); nullopt when one is
    // missing.
    std::optional<QList<int>> positionsIn(const QStringList& fieldList) const;

    // values: one per column, in the order of columns(); rowNumber as the readers give it.
    void addRow(qint64 rowNumber, const QStringList& values);

    const PhotoNameFindings& findings() const { return m_findings; }

private:
    int columnOf(const QString& field);

    QStringList m_columns;
    int m_part1 = -1;
    int m_part2 = -1;
    int m_folder = -1;
    QList<int> m_search;  // per entry of m_findings.emptySearch
    QList<int> m_numbers; // the columns looked at for rounded numbers
    PhotoNameFindings m_findings;
    QHash<QString, qint64> m_firstRowOfName; // folder and name key -> first row
};

} // namespace lumacard::mapping

#pragma once

#include <QStringView>

// The object name of every control, page and component of the main window. The form
// table (app/formtable.cpp), the handlers and the tests all name them through these
// constants; MainWindow::control() stops the program on a name it cannot find.
namespace lumacard::names {

// The tab control and its two pages
inline constexpr QStringView kTabs = u"选择夹1";
inline constexpr QStringView kBasicPage = u"选择夹1_页1";
inline constexpr QStringView kSearchPage = u"选择夹1_页2";
inline constexpr int kSearchPageIndex = 1; // its place among the tabs

// Basic settings page
inline constexpr QStringView kSettingsFileLine = u"标签_设置文件";
inline constexpr QStringView kDatabaseLabel = u"标签_数据库位置";
inline constexpr QStringView kDatabaseBox = u"文件名编辑框_数据库位置";
inline constexpr QStringView kAutoCorrectCheck = u"选择框_文本文件自动校正";
inline constexpr QStringView kTitleLabel = u"标签_logo";
inline constexpr QStringView kTitleBox = u"编辑框_logo";
inline constexpr QStringView kCameraPicture = u"图片框1";
inline constexpr QStringView kVideoWidthLabel = u"标签_视频预览区的宽度";
inline constexpr QStringView kVideoWidthBox = u"编辑框_视频预览区宽度";
inline constexpr QStringView kVideoHeightLabel = u"标签_视频预览区的高度";
inline constexpr QStringView kVideoHeightBox = u"编辑框_视频预览区高度";
inline constexpr QStringView kRatioNotice = u"标签_提醒";
inline constexpr QStringView kRatioGroup = u"分组框_宽高比";
inline constexpr QStringView kCustomRatio = u"单选框_自定义宽高比";
inline constexpr QStringView kRatio43 = u"单选框_宽高比43";
inline constexpr QStringView kRatio32 = u"单选框_宽高比32";
inline constexpr QStringView kRatio169 = u"单选框_宽高比169";
inline constexpr QStringView kPhotoNotice = u"标签1";
inline constexpr QStringView kAlgorithmLabel = u"标签_图像采样算法";
inline constexpr QStringView kAlgorithmBox = u"组合框_算法";
inline constexpr QStringView kPhotoSizeBox = u"组合框_照片尺寸";
inline constexpr QStringView kPhotoWidthLabel = u"标签_生成照片的宽度";
inline constexpr QStringView kPhotoWidthBox = u"编辑框_生成照片的宽度";
inline constexpr QStringView kPhotoHeightLabel = u"标签_生成照片的高度";
inline constexpr QStringView kPhotoHeightBox = u"编辑框_生成照片的高度";
inline constexpr QStringView kResultPanel = u"画板_结果照片";
inline constexpr QStringView kMarkMarker = u"图片框_数字";
inline constexpr QStringView kMarkNotice = u"标签_照片提醒";
inline constexpr QStringView kFontButton = u"按钮_字体设置";
inline constexpr QStringView kFromBottomLabel = u"标签11";
inline constexpr QStringView kFromBottomBox = u"编辑框_照片标记_距底端";
inline constexpr QStringView kFromLeftLabel = u"标签12";
inline constexpr QStringView kFromLeftBox = u"编辑框_照片标记_距左边";
inline constexpr QStringView kNextButton = u"按钮_下一步";
inline constexpr QStringView kFontDialog = u"通用对话框_字体设置";

// Search and display page
inline constexpr QStringView kTablesGroup = u"分组框1";
inline constexpr QStringView kFirstTableChoice = u"单选框1";
inline constexpr QStringView kFieldsLabel = u"标签_隐藏_字段内容";
// Shown for a database that the capture program cannot read, with the button that saves
// the shown table for it
inline constexpr QStringView kCaptureNotice = u"标签_拍照程序不能读取";
inline constexpr QStringView kSaveAsCsvButton = u"按钮_另存为csv";
inline constexpr QStringView kPhotoNameNotice = u"标签3";
inline constexpr QStringView kUnderscoreLabel = u"标签7";
inline constexpr QStringView kJpgLabel = u"标签8";
inline constexpr QStringView kSearchPicture = u"图片框3";
inline constexpr QStringView kSearchPictureCaption = u"标签6";
inline constexpr QStringView kFolderLabel = u"标签5";
inline constexpr QStringView kFolderNotice = u"标签4";
inline constexpr QStringView kDisplayBanner = u"标签9";
inline constexpr QStringView kDisplayRule = u"外形框1";
inline constexpr QStringView kMarkFieldLabel = u"标签10";
inline constexpr QStringView kOkButton = u"按钮_确定";
inline constexpr QStringView kCancelButton = u"按钮1";
inline constexpr QStringView kColourDialog = u"选择颜色对话框1";

// The fourteen field boxes, named after the settings keys they hold; their roles are in
// app/fieldboxes.h
inline constexpr QStringView kSearchBox1 = u"组合框1";
inline constexpr QStringView kSearchBox2 = u"组合框2";
inline constexpr QStringView kSearchBox3 = u"组合框3";
inline constexpr QStringView kDisplayBox1 = u"组合框4";
inline constexpr QStringView kDisplayBox2 = u"组合框5";
inline constexpr QStringView kDisplayBox3 = u"组合框6";
inline constexpr QStringView kDisplayBox4 = u"组合框7";
inline constexpr QStringView kDisplayBox5 = u"组合框8";
inline constexpr QStringView kDisplayBox6 = u"组合框9";
inline constexpr QStringView kDisplayBox7 = u"组合框10";
inline constexpr QStringView kDisplayBox8 = u"组合框11";
inline constexpr QStringView kDisplayBox9 = u"组合框12";
inline constexpr QStringView kDisplayBox10 = u"组合框13";
inline constexpr QStringView kMarkFieldBox = u"组合框14";

} // namespace lumacard::names

#pragma once

// Resource ids shared by the resource script and the code.

// The notification box.
#define IDD_MESSAGE 102
// The close glyph of the notification box: the icon and the control that shows it. The
// control's id is the cancel command's, as a click on it cancels.
#define IDI_CLOSE 1000
#define IDC_CLOSE_ICON 2
#define IDC_MESSAGE 1001

// The download progress dialog: the status line and the progress bar. Its buttons are the
// dialog's own commands: "Install" is IDOK and "Cancel" IDCANCEL.
#define IDD_DOWNLOAD 103
#define IDC_STATUS 500
#define IDC_PROGRESS 501

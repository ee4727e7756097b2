// arc4-update: the updater, one window that brings a Zenthe Arc 4 to the OS it carries. It has no
// options, no settings and no files of its own.
#include "app/ImageTransferApp.h"

wxIMPLEMENT_APP(CImageTransferApp);

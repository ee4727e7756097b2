#include "app/WindowLayout.h"

#include <memory>
#include <span>

#include <wx/filesys.h>
#include <wx/fs_mem.h>
#include <wx/image.h>
#include <wx/xrc/xmlres.h>

#include "app/XRCPanel.h"
#include "resources/window/WindowResources.h"

// The panel class that the document names, registered beside the loading so that every program
// that loads the document has it.
wxIMPLEMENT_DYNAMIC_CLASS(myXRCPanel, wxPanel);

namespace {

// The document names the logo by its memory-file name.
constexpr const char* kLayoutFile = "XRC_resource/arc4-update.xrc";
constexpr const char* kLogoFile = "XRC_resource/arc4-update-logo.png";
constexpr const char* kIconFile = "XRC_resource/arc4-update-icon.png";

void PrepareLoader()
{
    // The toolkit keeps its handlers for the whole process, so a second window must not add them
    // again.
    static bool prepared = false;
    if (prepared) {
        return;
    }
    prepared = true;
    wxXmlResource::Get()->InitAllHandlers();
    wxImage::AddHandler(new wxXPMHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxPNGHandler);
}

void EnsureMemoryFileSystem()
{
    // Only the "memory:" prefix counts here; no file named probe has to exist.
    if (!wxFileSystem::HasHandlerForPath("memory:XRC_resource/probe")) {
        wxFileSystem::AddHandler(new wxMemoryFSHandler);
    }
}

bool MemoryFileExists(const char* name)
{
    wxFileSystem files;
    return std::unique_ptr<wxFSFile>(files.OpenFile(wxString("memory:") + name)) != nullptr;
}

void PutMemoryFile(const char* name, const void* data, size_t size, const char* mimeType)
{
    // The toolkit refuses to add a name that is taken and keeps the old file, so that one must go
    // first.
    if (MemoryFileExists(name)) {
        wxMemoryFSHandler::RemoveFile(name);
    }
    wxMemoryFSHandler::AddFileWithMimeType(name, data, size, mimeType);
}

} // namespace

void LoadWindowLayout(std::string_view document)
{
    PrepareLoader();
    EnsureMemoryFileSystem();
    const std::span<const uint8_t> logo = WindowLogoPicture();
    const std::span<const uint8_t> icon = WindowIconPicture();
    PutMemoryFile(kLayoutFile, document.data(), document.size(), "text/xml");
    PutMemoryFile(kLogoFile, logo.data(), logo.size(), "image/png");
    PutMemoryFile(kIconFile, icon.data(), icon.size(), "image/png");
    // A document loaded before under this name (another window's) gives way to this one.
    const wxString url = wxString("memory:") + kLayoutFile;
    wxXmlResource::Get()->Unload(url);
    wxXmlResource::Get()->Load(url);
}

wxIcon WindowIcon()
{
#ifdef __WXMSW__
    // The Windows program carries its icon as the resource APPICON (arc4-update.rc), in the
    // system's own format with the sizes the system picks from.
    return wxIcon("APPICON", wxBITMAP_TYPE_ICO_RESOURCE);
#else
    wxFileSystem files;
    std::unique_ptr<wxFSFile> file(files.OpenFile(wxString("memory:") + kIconFile));
    wxIcon icon;
    if (file) {
        wxImage picture(*file->GetStream(), wxBITMAP_TYPE_PNG);
        if (picture.IsOk()) {
            icon.CopyFromBitmap(wxBitmap(picture));
        }
    }
    return icon;
#endif
}

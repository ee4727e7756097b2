// IITFinish: how the image-transfer client reports the end of its transfer to its owner: once,
// with true when the instrument accepted the whole image, with false when the transfer failed.
#pragma once

class IITFinish {
public:
    virtual ~IITFinish() = default;
    virtual void ITProtocolFinished(bool success) = 0;
};

// IUpdateDone: what the application object offers the update engine: the news that an update
// has been verified. The engine finds it through the toolkit's application object.
#pragma once

class IUpdateDone {
public:
    virtual ~IUpdateDone() = default;
    virtual void OnUpdateDone() = 0;
};

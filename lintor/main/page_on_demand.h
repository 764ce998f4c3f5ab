#pragma once
// A page of the main window that is built when it is first needed: the
// window builds it soon after it is shown, and any earlier use through ->,
// * or as a pointer builds it at once. Built() looks without building.
#include <functional>

namespace lintor {

template <class Page>
class PageOnDemand {
public:
    // Makes the page, then hands it to `wire` before anyone else sees it.
    std::function<Page*()> make;
    std::function<void(Page&)> wire;

    Page* Built() const { return page_; }
    Page* Get() const {
        if (page_ == nullptr && make) {
            page_ = make();
            if (wire) wire(*page_);
        }
        return page_;
    }
    Page* operator->() const { return Get(); }
    Page& operator*() const { return *Get(); }
    operator Page*() const { return Get(); }

private:
    mutable Page* page_ = nullptr;  // building on first use is no change the caller sees
};

}  // namespace lintor

// Loading the parameter catalogue into the link with the link's callbacks.
#include "link/CameraLink.h"

#include "model/CamDefDocument.h"

namespace tessel {

int CCameraLink::LoadCatalogue(std::shared_ptr<CamDefDocument> doc, const CameraLimits& limits,
                               const DialogListeners& listeners) {
    if (ExchangeInProgress()) return link::kBusy;
    m_bStoredValuesCurrent = false; // the defaults of a new catalogue
    m_doc = std::move(doc);
    if (!m_doc) return link::kFailed;
    CatalogueContext context;
    context.callbacks = Callbacks();
    context.limits = limits;
    context.listeners = listeners;
    return tessel::LoadCatalogue(*this, *m_doc, context);
}

int CCameraLink::LoadCatalogue(std::shared_ptr<CamDefDocument> doc, const DialogListeners& listeners) {
    return LoadCatalogue(std::move(doc), CatalogueLimits(), listeners);
}

} // namespace tessel

// Every endpoint of the server, registered in one place.
#include "server/Http.h"
#include "server/Service.h"

namespace server {

void registerEndpoints(Router& router, Service& service) {
    router.get("/health", [&service](Call& call) { return service.health(call); });
    router.post("/login", [&service](Call& call) { return service.login(call); });
    router.post("/kyx/operation", [&service](Call& call) { return service.operation(call); });
}

}  // namespace server

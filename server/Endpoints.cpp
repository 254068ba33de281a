// Every endpoint of the server, registered in one place. A feature with
// endpoints of its own keeps them in a file of its own with a register
// function taking the router, and calls that function from here.
#include "server/Http.h"
#include "server/Service.h"

namespace server {

void registerEndpoints(Router& router, Service& service) {
    router.get("/health", [&service](Call& call) { return service.health(call); });
    router.post("/login", [&service](Call& call) { return service.login(call); });
    router.post("/kyx/operation", [&service](Call& call) { return service.operation(call); });
}

}  // namespace server

// Moonline's service worker: keeps a copy of the site after the first visit,
// so the game loads from it, with the network or without. The page's files
// carry the build's id in their addresses and the copy is named after it: a
// new build's page asks for new addresses, and its worker drops the old copy.
'use strict';

const build = '@MOONLINE_WEB_BUILD_ID@';
const copy = 'moonline-' + build;
const files = @MOONLINE_WEB_CACHED_FILES@;

// Every file but the page is kept under its address with the build's id.
// The files are asked for again with revalidation, so what the browser has
// already downloaded comes from its own cache. A file the site lacks is left
// out: the page goes on without it as it did online.
self.addEventListener('install', event => {
  event.waitUntil(caches.open(copy).then(cache => Promise.all(
    ['./'].concat(files.map(file => file + '?v=' + build)).map(address =>
      fetch(new Request(address, { cache: 'no-cache' }))
        .then(response => (response.ok ? cache.put(address, response) : undefined))
        .catch(() => undefined))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', event => {
  event.waitUntil(caches.keys()
    .then(names => Promise.all(names.filter(name => name.startsWith('moonline-') && name !== copy)
      .map(name => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin ||
      new URL(request.url).pathname === self.location.pathname) {
    return;
  }
  if (request.mode === 'navigate') {
    // The page from the network when there is one (a new build shows on the
    // next visit; unchanged, it costs a revalidation), else the copy's.
    event.respondWith(fetch(request)
      .then(response => {
        if (response.ok) {
          const kept = response.clone();
          caches.open(copy).then(cache => cache.put('./', kept));
        }
        return response;
      })
      .catch(() => caches.open(copy).then(cache => cache.match('./')))
      .then(response => response || Response.error()));
    return;
  }
  // Everything else from the copy, and what it lacks from the network,
  // which the copy then keeps: a newer build's files too, should its page
  // come before its worker. A file asked for without a build's id (the
  // icons, the licences) is kept under the address with this one's.
  const url = new URL(request.url);
  const address = url.searchParams.has('v') || url.search ? request.url : request.url + '?v=' + build;
  event.respondWith(caches.open(copy).then(cache => cache.match(address).then(kept => kept ||
    fetch(request).then(response => {
      if (response.ok && new URL(address).searchParams.has('v')) {
        cache.put(address, response.clone());
      }
      return response;
    }))));
});

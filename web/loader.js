'use strict';
// Starts the reader's program. The page holds it deflated (gzip, written as
// base64 in #program, where nothing runs it as script); the browser inflates
// it with its own DecompressionStream and compiles it as it comes, while the
// rest of the page is read: it runs once the page's scripts have (the
// program draws through them). Where the browser cannot, the screen says
// why in place of the reader: never a blank page, and nothing is fetched.
var Module = {
  instantiateWasm(imports, receive) {
    const read = new Promise((done) => {
      if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', done, {once: true});
      else done();
    });
    const refuse = (why) => read.then(() => {
      const screen = document.getElementById('screen');
      for (const child of screen.children) child.hidden = true;
      const message = document.createElement('p');
      message.id = 'refused';
      message.style.cssText = 'margin:0;padding:1em;font:1.2rem/1.5 sans-serif;color:#aaa;background:#000;height:100%;box-sizing:border-box';
      message.textContent = why;
      screen.append(message);
    });
    if (typeof DecompressionStream !== 'function' || typeof WebAssembly !== 'object') {
      refuse(zelvaWords.noInflate);
      return {};
    }
    // Decoded natively where the browser can: a loop over atob's string is
    // a millisecond and more before the page's first layout.
    const base64 = document.getElementById('program').textContent;
    let deflated = Uint8Array.fromBase64?.(base64);
    if (!deflated) {
      const text = atob(base64);
      deflated = new Uint8Array(text.length);
      for (let i = 0; i < text.length; ++i) deflated[i] = text.charCodeAt(i);
    }
    const inflated = () => new Response(new Response(deflated).body.pipeThrough(new DecompressionStream('gzip')),
      {headers: {'Content-Type': 'application/wasm'}});
    // Compiled while it inflates where the browser can; else once inflated.
    const compiled = WebAssembly.instantiateStreaming ?
      WebAssembly.instantiateStreaming(inflated(), imports).catch(() => null) : Promise.resolve(null);
    compiled
      .then((result) => result ?? inflated().arrayBuffer().then((bytes) => WebAssembly.instantiate(bytes, imports)))
      .then((result) => read.then(() => receive(result.instance, result.module)), (error) => {
        refuse(zelvaWords.noProgram + error + ').');
      });
    return {};
  },
};

'use strict';
// What a screen reader is told. The screen's text layer is a picture to it,
// labelled with what the screen shows; each page turned to is announced
// once, from a live region of its own: "Página 7" and then the page's text
// as prose, taken from the text on this page (#issue-text, made from the
// same pages). The reader (reader/web_main.cpp) calls page() as it shows a
// page and end() at the closing picture.
var zelvaSpeech = (() => {
  // Turns closer together than this are one announcement, of the last page:
  // a reader turning fast hears where they stop, not each page on the way.
  const kSettleMs = 300;
  const kTitle = 'Portada de ZelvaBrim 03, de Drako: el nombre de la revista entre dos antorchas, y una cita: ' +
      '"Percibimos unicamente aquello que nuestra memoria reconoce: todo lo demas permanece en la sombra." ' +
      'Leer, crear, conectar, compartir. Cualquier tecla empieza la lectura.';
  const kClosing = 'Despedida de ZelvaBrim 03: los créditos (Zyrx, presidente, programó el lector; ' +
      'Nebulo y Fotonico escriben; Drako dibujó la portada) y las BBS de la revista: Nido de Ratas, Faro Rojo y Catacumba.';
  const rows = document.getElementById('rows');
  const region = document.getElementById('speech');
  const stats = {announcements: 0, lastAnnouncedAt: 0};

  const nameOf = (address) => (address === 'final' ? 'Página final' : 'Página ' + address);
  rows.setAttribute('aria-label', kTitle);

  let wanted = null;  // what the screen shows: a page's address, or 'end'
  let said = null;
  let timer = 0;
  const paragraph = (text) => {
    const element = document.createElement('p');
    element.textContent = text;
    return element;
  };
  const announce = () => {
    timer = 0;
    if (wanted === said) return;  // back where the last announcement left off
    said = wanted;
    if (wanted === 'end') {
      region.replaceChildren(paragraph('Fin de la lectura.'), paragraph(kClosing));
    } else {
      const text = document.getElementById('issue-text-' + wanted);
      const lines = text ? [...text.querySelectorAll('p')].map((line) => line.cloneNode(true)) : [];
      region.replaceChildren(paragraph(nameOf(wanted)), ...lines);
    }
    ++stats.announcements;
    stats.lastAnnouncedAt = performance.now();
  };
  // Off the page turn: only a label and a timer here.
  const later = (what) => {
    wanted = what;
    clearTimeout(timer);
    timer = setTimeout(announce, kSettleMs);
  };

  return {
    page: (address) => {
      rows.setAttribute('aria-label', 'Pantalla de ZelvaBrim 03, ' + nameOf(address).toLowerCase());
      later(address);
    },
    end: () => {
      rows.setAttribute('aria-label', kClosing);
      later('end');
    },
    stats,
  };
})();

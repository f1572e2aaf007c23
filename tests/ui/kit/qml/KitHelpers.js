.pragma library

// Every item under `root` (visual children, depth first) whose objectName is `name`.
function findAll(root, name) {
    const found = [];
    const walk = item => {
        if (!item)
            return;
        if (item.objectName === name)
            found.push(item);
        const children = item.children || [];
        for (let i = 0; i < children.length; ++i)
            walk(children[i]);
    };
    walk(root);
    return found;
}

function visibleOnly(items) {
    return items.filter(item => item.visible);
}

// The strategy form of the stand-in host: each strategy shows its own options
// while it is chosen, and the form hands its settings record to the host.

function toggleTresselOptions() {
    const strategyDropdown = document.getElementById('option_menu_strategy');
    const tresselContainer = document.getElementById('Tressel_container');
    const tresselProgression = document.getElementById('option_menu_tressel_progression');

    strategyDropdown.addEventListener('change', function() {
        if (this.value === 'Tressel') {
            tresselContainer.classList.remove('hidden');
            tresselProgression.setAttribute('required', 'required');
        } else {
            tresselContainer.classList.add('hidden');
            tresselProgression.removeAttribute('required');
        }
    });
}

function togglePellworthOptions() {
    const strategyDropdown = document.getElementById('option_menu_strategy');
    const chasePellworthContainer = document.getElementById('chasePellworth_container');
    const chasePellworthInput = document.getElementById('chaseYourPellworth_center_input');

    strategyDropdown.addEventListener('change', function() {
        if (this.value === 'Pellworth') {
            chasePellworthContainer.classList.remove('hidden');
            chasePellworthInput.setAttribute('required', 'required');
        } else {
            chasePellworthContainer.classList.add('hidden');
            chasePellworthInput.removeAttribute('required');
            chasePellworthInput.value = "";
        }
    });
}

function toggleSwitchVantorixOptions() {
    const strategyDropdown = document.getElementById('option_menu_strategy');
    const VantorixOptions = document.getElementById('option_menu_vantorix_your_range');
    const VantorixSwitchOptions = document.getElementById('Vantorix_switch_container');
    const VantorixSwitchInput = document.getElementById('option_menu_vantorix_your_switch');

    // Central function to update the wait visibility
    function updateSwitchVisibility() {
        if (VantorixOptions.value.endsWith('FTW'))  {
            VantorixSwitchOptions.classList.add('hidden');
            VantorixSwitchInput.value = '';
            VantorixSwitchInput.removeAttribute('required');
            return;
        }
        else{
            VantorixSwitchOptions.classList.remove('hidden');
        }
    }
    VantorixOptions.addEventListener('change', updateSwitchVisibility);
}

function toggleVantorixOptions() {
    const strategyDropdown = document.getElementById('option_menu_strategy');
    const VantorixContainer = document.getElementById('Vantorix_container');
    const VantorixOptions = document.getElementById('option_menu_vantorix_your_range');
    const VantorixSwitchOptions = document.getElementById('Vantorix_switch_container');
    const VantorixSwitchInput = document.getElementById('option_menu_vantorix_your_switch');

    strategyDropdown.addEventListener('change', function() {
        if (this.value === 'Vantorix') {
            VantorixContainer.classList.remove('hidden');
            VantorixOptions.setAttribute('required', 'required');
        } else {
            VantorixContainer.classList.add('hidden');
            VantorixOptions.removeAttribute('required');
            VantorixSwitchOptions.classList.add('hidden');
            VantorixSwitchInput.removeAttribute('required');
        }
    });
}

// The settings record: every named field of the form under its name, empty when
// nothing is chosen. The host writes it to its settings file; here it is shown.
function settingsRecord(form) {
    const record = {};
    for (const field of form.elements) {
        if (field.name) {
            record[field.name] = field.value;
        }
    }
    return record;
}

function setupStrategyForm() {
    const form = document.getElementById('strategy_form');
    form.addEventListener('submit', function(event) {
        event.preventDefault();
        document.getElementById('form_data').textContent = JSON.stringify(settingsRecord(form));
    });
}

document.addEventListener('DOMContentLoaded', function() {
    toggleTresselOptions();
toggleSwitchVantorixOptions()
toggleVantorixOptions();
    togglePellworthOptions();
    setupStrategyForm();
});
